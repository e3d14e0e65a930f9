// The service's own key and self-signed certificate, made once for the names it answers to.
#pragma once

#include <string>
#include <vector>

namespace tavrino::service {

// Writes a new key (readable by its owner only) and a certificate for `names` (host names and
// IP addresses). Returns the one-line reason on failure, empty on success.
std::string MakeCertificate(const std::string& certificate_path, const std::string& key_path,
                            const std::vector<std::string>& names);

}  // namespace tavrino::service
