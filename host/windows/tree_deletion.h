// Deletes a folder tree in a folder the user owns, as administrator, without being turned
// against anything else: every entry is opened relative to its parent's handle (no path is
// resolved twice) and no reparse point is followed, so a link or junction is itself deleted
// and its target left alone.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::host::win {

// The tree at base\chain[0]\chain[1]..., walked down from `base` one name at a time. Nothing
// is deleted when a step of the chain is a link or not a folder. False when the tree could
// not be removed completely.
bool DeleteTreeBelow(const std::wstring& base, std::initializer_list<std::wstring_view> chain);

}  // namespace orv::host::win
