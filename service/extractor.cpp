#include "service/extractor.h"

#include <json-glib/json-glib.h>

#include <algorithm>
#include <fstream>

#include "ownership/gobject_ptr.h"
#include "ownership/owned_memory.h"
#include "ownership/signal_connection.h"
#include "ownership/source_handle.h"

namespace tavrino::service {

namespace {

// yt-dlp's JSON for the biggest sites stays below a few megabytes; more is a runaway.
constexpr size_t kMaxOutput = 32 * 1024 * 1024;
// What is kept of its error output: the last lines say what went wrong.
constexpr size_t kErrorTail = 16 * 1024;
// A site that answers too slowly is given up on well before the user gives up on it.
constexpr guint kRunLimitMs = 90'000;
constexpr gsize kReadSize = 64 * 1024;
// How long after an address the next warm worker starts.
constexpr guint kSpareDelayMs = 1000;

GBytes* WorkerScript() {
  return g_resources_lookup_data("/tavrino/service/extractor_worker.py",
                                 G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

// The interpreter that a Python program's first line names ("#!/usr/bin/python3",
// "#!/usr/bin/env python3"); empty for anything else.
std::vector<std::string> PythonInterpreter(const std::string& path) {
  std::ifstream file(path);
  std::string first;
  if (!file || !std::getline(file, first) || !first.starts_with("#!") ||
      first.find("python") == first.npos)
    return {};
  GStrv words = nullptr;
  if (!g_shell_parse_argv(first.c_str() + 2, nullptr, &words, nullptr)) return {};
  std::vector<std::string> interpreter;
  for (GStrv word = words; *word; ++word) interpreter.emplace_back(*word);
  g_strfreev(words);
  return interpreter;
}

Outcome ClassifyFailure(const std::string& error_tail, const std::string& version) {
  g_autoptr(GDateTime) now = g_date_time_new_now_utc();
  return Failure{ClassifyExtractorError(error_tail, version, now), version};
}

}  // namespace

std::vector<std::string> ExtractorOptions() {
  return {"--ignore-config", "--no-warnings", "--no-playlist", "--socket-timeout", "20", "-J", "-f",
          kFormatPreference};
}

std::vector<std::string> ExtractorArguments(const std::string& address) {
  std::vector<std::string> arguments = ExtractorOptions();
  arguments.insert(arguments.end(), {"--", address});
  return arguments;
}

// One yt-dlp process: a warm worker that answers one address, or yt-dlp run for one address.
class ExtractorRun {
 public:
  ExtractorRun(Extractor& owner, bool worker) : owner_(owner), worker_(worker) {}
  ~ExtractorRun() {
    g_cancellable_cancel(io_.get());
    if (process_) g_subprocess_force_exit(process_.get());
  }
  ExtractorRun(const ExtractorRun&) = delete;
  ExtractorRun& operator=(const ExtractorRun&) = delete;

  bool Launch(const std::vector<std::string>& command) {
    std::vector<const char*> argv;
    for (const auto& word : command) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    auto launcher = GObjectPtr<GSubprocessLauncher>::Adopt(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    g_autoptr(GError) error = nullptr;
    process_ = GObjectPtr<GSubprocess>::Adopt(
        g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    if (!process_) return false;
    Read(g_subprocess_get_stdout_pipe(process_.get()), &ExtractorRun::OnOutput);
    Read(g_subprocess_get_stderr_pipe(process_.get()), &ExtractorRun::OnErrorOutput);
    return true;
  }

  // Gives this run its address; `done` is called once unless `cancellable` ends it first.
  void Start(const std::string& address, GCancellable* cancellable, Extractor::Done done) {
    done_ = std::move(done);
    address_ = address;
    if (cancellable) {
      cancelled_ = SignalConnection(
          cancellable,
          g_signal_connect(cancellable, "cancelled", G_CALLBACK(+[](GCancellable*, gpointer self) {
                             static_cast<ExtractorRun*>(self)->Drop();
                           }),
                           this));
    }
    limit_ = AddTimeout(kRunLimitMs, [this] {
      Complete(Failure{Situation::kNetworkDown});
      return false;
    });
    if (!worker_ || ready_) SendAddress();
    if (cancellable && g_cancellable_is_cancelled(cancellable)) Drop();
  }

  bool started() const { return static_cast<bool>(done_); }
  bool alive() const { return process_ && !(output_ended_ && error_ended_); }

  // Ends the run now with `outcome` (the busy answer, for example).
  void Complete(Outcome outcome) {
    auto done = std::move(done_);
    done_ = nullptr;
    Extractor& owner = owner_;
    owner.Finish(this);  // destroys this run and its process
    if (done) done(std::move(outcome));
  }

 private:
  // Takes what a pipe gave (nullptr at its end); false once the run is gone.
  using Handler = bool (ExtractorRun::*)(GBytes*);

  void Read(GInputStream* stream, Handler handler) {
    struct Pending {
      ExtractorRun* run;
      Handler handler;
    };
    g_input_stream_read_bytes_async(
        stream, kReadSize, G_PRIORITY_DEFAULT, io_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(GBytes) bytes =
              g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
          // Cancelled: the run is gone, and nothing of it may be touched.
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          ExtractorRun* run = pending->run;
          if (!bytes || g_bytes_get_size(bytes) == 0) {
            (run->*pending->handler)(nullptr);
            return;
          }
          if ((run->*pending->handler)(bytes)) run->Read(G_INPUT_STREAM(source), pending->handler);
        },
        new Pending{this, handler});
  }

  bool OnErrorOutput(GBytes* bytes) {
    if (!bytes) {
      error_ended_ = true;
      return output_ended_ ? OnEnd() : false;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    error_tail_.append(data, size);
    if (error_tail_.size() > kErrorTail) error_tail_.erase(0, error_tail_.size() - kErrorTail);
    return true;
  }

  bool OnOutput(GBytes* bytes) {
    if (!bytes) {
      output_ended_ = true;
      return error_ended_ ? OnEnd() : false;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    output_.append(data, size);
    if (output_.size() > kMaxOutput) {
      if (started())
        Complete(Failure{Situation::kExtractorFailed});
      else
        owner_.Finish(this);
      return false;
    }
    if (!worker_) return true;
    for (auto newline = output_.find('\n'); newline != output_.npos; newline = output_.find('\n')) {
      std::string line = output_.substr(0, newline);
      output_.erase(0, newline + 1);
      if (!ready_) {
        version_ = ReadyVersion(line);
        ready_ = !version_.empty();
        if (ready_ && started()) SendAddress();
        continue;
      }
      if (!started()) continue;
      g_autoptr(GDateTime) now = g_date_time_new_now_utc();
      Complete(ParseWorkerAnswer(line, version_, now));
      return false;
    }
    return true;
  }

  // Both of the process's pipes closed: it ended. Returns false: nothing more to read.
  bool OnEnd() {
    if (worker_) {
      if (!ready_) {  // no yt_dlp module there: the program itself runs for each address
        owner_.interpreter_.clear();
        owner_.ProbeVersion();
      }
      if (started() && !ready_) {
        RunOnce();
      } else if (started()) {
        Complete(ClassifyFailure(error_tail_, Version()));
      } else {
        owner_.Finish(this);
      }
      return false;
    }
    if (!started()) return false;
    if (output_.empty()) {
      Complete(ClassifyFailure(error_tail_, Version()));
    } else {
      Complete(ParseExtractorOutput(output_));
    }
    return false;
  }

  // A worker that could not import yt-dlp hands its address to the program itself.
  void RunOnce() {
    g_cancellable_cancel(io_.get());
    g_subprocess_force_exit(process_.get());
    io_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
    worker_ = false;
    output_ended_ = error_ended_ = false;
    output_.clear();
    error_tail_.clear();
    if (!Launch(owner_.OneShotCommand(address_))) {
      Complete(Failure{Situation::kExtractorMissing});
      return;
    }
    SendAddress();
  }

  void SendAddress() {
    GOutputStream* input = g_subprocess_get_stdin_pipe(process_.get());
    if (worker_) {
      auto builder = GObjectPtr<JsonBuilder>::Adopt(json_builder_new());
      json_builder_begin_array(builder.get());
      for (const auto& argument : ExtractorArguments(address_))
        json_builder_add_string_value(builder.get(), argument.c_str());
      json_builder_end_array(builder.get());
      g_autoptr(JsonNode) root = json_builder_get_root(builder.get());
      GText line(json_to_string(root, FALSE));
      std::string text = std::string(line.get()) + "\n";
      // One short line (addresses are capped at 16 KiB) fits the pipe's buffer: no waiting.
      g_output_stream_write_all(input, text.data(), text.size(), nullptr, nullptr, nullptr);
    }
    g_output_stream_close(input, nullptr, nullptr);
  }

  const std::string& Version() const { return version_.empty() ? owner_.version_ : version_; }

  // The user moved on: the process goes at once, and nobody is told; a worker that never had
  // the address is still clean and waits for the next one.
  void Drop() {
    done_ = nullptr;
    if (worker_ && !ready_ && alive()) {
      cancelled_.Disconnect();
      limit_.reset();
      owner_.Recycle(this);
      return;
    }
    owner_.Finish(this);
  }

  Extractor& owner_;
  bool worker_;
  GObjectPtr<GCancellable> io_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  GObjectPtr<GSubprocess> process_;
  std::string output_;
  std::string error_tail_;
  bool ready_ = false;
  bool output_ended_ = false;
  bool error_ended_ = false;
  std::string version_;
  std::string address_;
  Extractor::Done done_;
  SignalConnection cancelled_;
  SourceHandle limit_;
};

Extractor::Extractor(std::string program, std::vector<std::string> wrapper)
    : program_(std::move(program)), wrapper_(std::move(wrapper)) {
  GText path(g_find_program_in_path(program_.c_str()));
  found_ = static_cast<bool>(path);
  if (path) {
    program_ = path.get();
    interpreter_ = PythonInterpreter(program_);
    if (interpreter_.empty()) ProbeVersion();
  }
  StartSpare();
}

void Extractor::ProbeVersion() {
  if (version_process_) return;
  std::vector<std::string> command = wrapper_;
  command.insert(command.end(), {program_, "--version"});
  std::vector<const char*> argv;
  for (const auto& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  version_process_ = GObjectPtr<GSubprocess>::Adopt(
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                        nullptr));
  if (!version_process_) return;
  g_subprocess_communicate_utf8_async(
      version_process_.get(), nullptr, version_io_.get(),
      [](GObject* process, GAsyncResult* result, gpointer data) {
        char* out = nullptr;
        g_autoptr(GError) error = nullptr;
        const bool read = g_subprocess_communicate_utf8_finish(G_SUBPROCESS(process), result, &out,
                                                               nullptr, &error);
        const GText text(out);
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        if (!read || !text) return;
        std::string version = text.get();
        version.resize(std::min(version.find('\n'), size_t{64}));
        static_cast<Extractor*>(data)->version_ = version;
      },
      this);
}

Extractor::~Extractor() {
  g_cancellable_cancel(version_io_.get());
  if (version_process_) g_subprocess_force_exit(version_process_.get());
  runs_.clear();
  spare_.reset();
}

std::vector<std::string> Extractor::WorkerCommand() const {
  std::vector<std::string> command = wrapper_;
  command.insert(command.end(), interpreter_.begin(), interpreter_.end());
  g_autoptr(GBytes) script = WorkerScript();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(script, &size));
  auto builder = GObjectPtr<JsonBuilder>::Adopt(json_builder_new());
  json_builder_begin_array(builder.get());
  for (const auto& option : ExtractorOptions())
    json_builder_add_string_value(builder.get(), option.c_str());
  json_builder_end_array(builder.get());
  g_autoptr(JsonNode) root = json_builder_get_root(builder.get());
  GText options(json_to_string(root, FALSE));
  command.insert(command.end(), {"-c", std::string(data, size), program_, options.get()});
  return command;
}

std::vector<std::string> Extractor::OneShotCommand(const std::string& address) const {
  std::vector<std::string> command = wrapper_;
  command.push_back(program_);
  for (auto& argument : ExtractorArguments(address)) command.push_back(std::move(argument));
  return command;
}

void Extractor::StartSpare() {
  if (spare_ || !found_ || interpreter_.empty()) return;
  auto spare = std::make_unique<ExtractorRun>(*this, true);
  if (spare->Launch(WorkerCommand())) spare_ = std::move(spare);
}

void Extractor::Resolve(const std::string& address, GCancellable* cancellable, Done done) {
  if (!found_) {
    done(Failure{Situation::kExtractorMissing});
    return;
  }
  if (runs_.size() >= kMaxRuns) runs_.front()->Complete(Failure{Situation::kBusy});
  std::unique_ptr<ExtractorRun> run = std::move(spare_);
  if (!run) {
    const bool warm = !interpreter_.empty();
    run = std::make_unique<ExtractorRun>(*this, warm);
    if (!run->Launch(warm ? WorkerCommand() : OneShotCommand(address))) {
      done(Failure{Situation::kExtractorMissing});
      return;
    }
  }
  ExtractorRun* started = run.get();
  runs_.push_back(std::move(run));
  started->Start(address, cancellable, std::move(done));
  // The next worker's start takes a core for about a second: not while this address's page
  // starts its video.
  spare_delay_ = AddTimeout(kSpareDelayMs, [this] {
    // Destroys this source and its captures: only the local copy may be used after it.
    Extractor* extractor = this;
    extractor->spare_delay_.reset();
    extractor->StartSpare();
    return false;
  });
}

void Extractor::Finish(ExtractorRun* run) {
  if (spare_.get() == run) {
    spare_.reset();
    return;
  }
  runs_.remove_if([run](const std::unique_ptr<ExtractorRun>& owned) { return owned.get() == run; });
}

void Extractor::Recycle(ExtractorRun* run) {
  for (auto owned = runs_.begin(); owned != runs_.end(); ++owned) {
    if (owned->get() != run) continue;
    // It started before the spare, so it is the warmer of the two.
    spare_ = std::move(*owned);
    runs_.erase(owned);
    return;
  }
}

size_t Extractor::ProcessCount() const {
  size_t count = spare_ && spare_->alive() ? 1 : 0;
  for (const auto& run : runs_) count += run->alive() ? 1 : 0;
  return count;
}

}  // namespace tavrino::service
