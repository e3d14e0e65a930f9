// One request of the view for media, fetched from the site through the service's proxy.
#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "service/service.h"

namespace tavrino::service {

std::unique_ptr<Ongoing> MakeProxyFetch(Service& service, SoupServerMessage* message,
                                        std::string id, std::string child);

}  // namespace tavrino::service
