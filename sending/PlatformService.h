#pragma once

#include <QString>

// Values that belong to the messaging platform. Development and tests point the hosts at the
// substitute service through the environment; nothing else changes them.
namespace PlatformService {

// Message host of accounts that name none, without scheme ("sms.corvane.es").
QString defaultMessageHost();
// The platform's web site and its secure site, with scheme, without trailing "/".
QString webHost();
QString secureWebHost();
// The web site as the notices name it and the desktop opens it: host (and port), without scheme
// or trailing "/" ("www.corvane.es").
QString webHostWithoutScheme();
// Contact mail address.
QString contactMail();
// Short number to which the user sends the word that registers a sender.
QString shortNumber();

// The characters one message holds; a longer text goes out as several.
inline constexpr int kCaracteresSms = 160;

inline constexpr const char *kServletPath = "/servlet/corvaneMessage.servlet.Servlet";

} // namespace PlatformService
