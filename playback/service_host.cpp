// Compiled into each executable with its own TAVRINO_SERVICE_HOST.
#include "playback/player_address.h"
#include "playback/service_address.h"

#ifndef TAVRINO_SERVICE_HOST
#error "TAVRINO_SERVICE_HOST must name the video-parsing service's host"
#endif

#ifndef TAVRINO_SERVICE_CERTIFICATE
#define TAVRINO_SERVICE_CERTIFICATE ""
#endif

namespace tavrino {

std::string_view ServiceHost() { return TAVRINO_SERVICE_HOST; }

std::string_view ServiceCertificate() { return TAVRINO_SERVICE_CERTIFICATE; }

}  // namespace tavrino
