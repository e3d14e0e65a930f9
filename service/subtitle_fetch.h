// One subtitle the page asked for, answered as one WebVTT file.
#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "service/service.h"

namespace tavrino::service {

std::unique_ptr<Ongoing> MakeSubtitleFetch(Service& service, SoupServerMessage* message,
                                           std::string id, std::string index);

}  // namespace tavrino::service
