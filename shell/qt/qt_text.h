// The descriptions' texts (UTF-8) as Qt's strings.
#pragma once

#include <QString>

#include <string_view>

namespace tindrel {

inline QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace tindrel
