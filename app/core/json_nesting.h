// A bound on the nesting of JSON that comes from outside (exam inputs, server replies, the
// session cache and proctor state files). Copying, comparing and serialising a value recurse
// once per level, and so does parsing into an ordered object whose members are copied as it
// grows: thousands of nested arrays would overflow the stack. Deeper JSON is refused, at the
// depth the method codec allows.
#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string_view>

namespace orv {

inline constexpr int kMaxJsonNesting = 64;

// True when no value in the JSON text `text` lies inside more than `maxDepth` arrays and
// objects (the outermost one counted). Reads the text once, without parsing it; check it
// before parsing. Says nothing about whether the text is valid JSON.
bool jsonTextNestingWithin(std::string_view text, int maxDepth = kMaxJsonNesting);
inline bool jsonTextNestingWithin(const QByteArray& text, int maxDepth = kMaxJsonNesting) {
  return jsonTextNestingWithin(std::string_view(text.constData(), size_t(text.size())), maxDepth);
}

// The same for a value already parsed or built. Looks at most `maxDepth` levels down.
bool jsonNestingWithin(const nlohmann::ordered_json& json, int maxDepth = kMaxJsonNesting);

}  // namespace orv
