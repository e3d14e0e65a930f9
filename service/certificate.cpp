/*
 * Makes a self-signed key and certificate by running openssl into a private temporary folder, then
 * copies both to their final paths, each with its own mode. The subjectAltName list is built from
 * the names, and the first name becomes the common name. Any failure returns a one-line message.
 * On every return, the scratch folder and its two files are removed.
 */
#include "service/certificate.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include "ownership/gobject_ptr.h"
#include "ownership/owned_memory.h"

namespace tavrino::service {

namespace {

// A temporary folder that goes away with everything in it.
struct ScratchFolder {
  // Null when the folder cannot be made; the destructor then does nothing, and MakeCertificate
  // reports the failure.
  GText path{g_dir_make_tmp("tavrino-certificate.XXXXXX", nullptr)};
  ~ScratchFolder() {
    if (!path) return;
    // Only the two files openssl writes are removed, because g_rmdir removes an empty folder only.
    for (const char* name : {"key.pem", "certificate.pem"}) {
      GText file(g_build_filename(path.get(), name, nullptr));
      g_remove(file.get());
    }
    g_rmdir(path.get());
  }
};

// Returns the error message, or empty on success. G_FILE_SET_CONTENTS_CONSISTENT writes a new
// file, created with `mode`, and renames it over `to`.
std::string Copy(const std::string& from, const std::string& to, int mode) {
  GText contents;
  gsize size = 0;
  g_autoptr(GError) error = nullptr;
  char* read = nullptr;
  if (!g_file_get_contents(from.c_str(), &read, &size, &error)) return error->message;
  contents.reset(read);
  if (!g_file_set_contents_full(to.c_str(), contents.get(), static_cast<gssize>(size),
                                G_FILE_SET_CONTENTS_CONSISTENT, mode, &error))
    return error->message;
  return {};
}

}  // namespace

std::string MakeCertificate(const std::string& certificate_path, const std::string& key_path,
                            const std::vector<std::string>& names) {
  std::string alternatives = "subjectAltName=";
  for (const auto& name : names) {
    // The string ends in '=' only before the first entry, so commas fall between entries: names
    // {"tv", an IP address} give subjectAltName=DNS:tv,IP: followed by that address.
    if (alternatives.back() != '=') alternatives += ',';
    alternatives += (g_hostname_is_ip_address(name.c_str()) ? "IP:" : "DNS:") + name;
  }
  ScratchFolder scratch;
  if (!scratch.path) return "cannot make a temporary folder";
  GText key(g_build_filename(scratch.path.get(), "key.pem", nullptr));
  GText certificate(g_build_filename(scratch.path.get(), "certificate.pem", nullptr));
  // names must hold at least one entry, because the first one becomes the certificate's common
  // name.
  const std::string subject = "/CN=" + names.front();
  // openssl writes the key into a folder only we can read; it is then put in place as 0600.
  const char* argv[] = {"openssl",
                        "req",
                        "-x509",
                        "-newkey",
                        "ec",
                        "-pkeyopt",
                        "ec_paramgen_curve:prime256v1",
                        "-nodes",
                        "-days",
                        "3650",
                        "-subj",
                        subject.c_str(),
                        "-addext",
                        alternatives.c_str(),
                        "-addext",
                        "basicConstraints=critical,CA:FALSE",
                        "-keyout",
                        key.get(),
                        "-out",
                        certificate.get(),
                        nullptr};
  g_autoptr(GError) error = nullptr;
  // Standard output is discarded and standard error is kept for the failure reason.
  auto process = GObjectPtr<GSubprocess>::Adopt(
      g_subprocess_newv(argv,
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                      G_SUBPROCESS_FLAGS_STDERR_PIPE),
                        &error));
  if (!process) return std::string("cannot run openssl: ") + error->message;
  GText errors;
  char* errors_read = nullptr;
  // Waits for openssl to exit while collecting its error output.
  if (!g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, nullptr, &errors_read,
                                     &error))
    return error->message;
  errors.reset(errors_read);
  if (!g_subprocess_get_successful(process.get())) {
    std::string reason = errors ? errors.get() : "";
    // Only the first line is kept, so the returned reason stays on one line.
    if (auto newline = reason.find('\n'); newline != reason.npos) reason.resize(newline);
    return "openssl failed: " + reason;
  }
  // The key is copied first; if that fails, no certificate is written at its final path.
  if (auto failure = Copy(key.get(), key_path, 0600); !failure.empty()) return failure;
  return Copy(certificate.get(), certificate_path, 0644);
}

}  // namespace tavrino::service
