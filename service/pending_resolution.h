// One page's request for the streams of an address, answered as lines of JSON while yt-dlp
// works.
#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "service/service.h"

namespace tavrino::service {

std::unique_ptr<Ongoing> MakePendingResolution(Service& service, SoupServerMessage* message,
                                               std::string address);

}  // namespace tavrino::service
