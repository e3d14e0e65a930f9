// One page's request for the streams of an address, answered as lines of JSON while yt-dlp
// works.
#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "service/head_start.h"
#include "service/service.h"

namespace tavrino::service {

// `head_start`, when given, is the resolution of `address` already under way.
std::unique_ptr<Ongoing> MakePendingResolution(Service& service, SoupServerMessage* message,
                                               std::string address,
                                               std::unique_ptr<HeadStart> head_start);

}  // namespace tavrino::service
