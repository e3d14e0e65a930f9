// Resolves video page addresses with yt-dlp: a warm worker (yt-dlp already imported) waits for
// each address, and every run is one process that cancelling kills.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ownership/gobject_ptr.h"
#include "ownership/source_handle.h"
#include "service/resolution.h"

namespace tavrino::service {

class ExtractorRun;

class Extractor {
 public:
  // `program` is yt-dlp as the user named it; `wrapper` goes before every command (bubblewrap).
  Extractor(std::string program, std::vector<std::string> wrapper);
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  using Done = std::function<void(Outcome)>;
  // Calls `done` once, unless `cancellable` is cancelled first: then the run's process is killed
  // and `done` is never called.
  void Resolve(const std::string& address, GCancellable* cancellable, Done done);

  // The worker processes alive now (the spare included), for tests and the benchmark.
  size_t ProcessCount() const;

  // Most runs at once; a further one stops the oldest (it gets kBusy).
  static constexpr size_t kMaxRuns = 4;

 private:
  friend class ExtractorRun;
  std::vector<std::string> WorkerCommand() const;
  std::vector<std::string> OneShotCommand(const std::string& address) const;
  void StartSpare();
  void Finish(ExtractorRun* run);
  // A worker whose run was cancelled before it had the address waits for the next one.
  void Recycle(ExtractorRun* run);
  // Asks a program run once per address for its version (a worker says its own).
  void ProbeVersion();

  std::string program_;
  std::vector<std::string> wrapper_;
  std::vector<std::string> interpreter_;  // empty: not a Python program, run it once per address
  bool found_ = false;
  std::string version_;  // the program's, when it is run once per address
  GObjectPtr<GCancellable> version_io_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  GObjectPtr<GSubprocess> version_process_;
  std::unique_ptr<ExtractorRun> spare_;
  SourceHandle spare_delay_;
  std::list<std::unique_ptr<ExtractorRun>> runs_;
};

// yt-dlp's options for every address.
std::vector<std::string> ExtractorOptions();

// yt-dlp's arguments for one address: the options first, the address alone after "--".
std::vector<std::string> ExtractorArguments(const std::string& address);

}  // namespace tavrino::service
