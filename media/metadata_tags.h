// Moving tags between FFmpeg dictionaries and the engine's metadata record.
#pragma once

#include <map>
#include <string>

#include "media/convert_param.h"

struct AVDictionary;

// Copies every dictionary entry into `target.tags`: keys upper-cased byte-wise; a value that is
// UTF-8 with non-ASCII bytes is read as UTF-8, anything else as the OEM code page. Without
// `overwrite` a key already present is kept. A null dictionary does nothing.
void CopyMetadataTags(MCMetadata& target, const AVDictionary* dictionary, bool overwrite);

// A new dictionary (freed by the caller with av_dict_free) holding the tags in UTF-8, or in the
// OEM code page when `utf8` is false; null for an empty map.
AVDictionary* MetadataToDictionary(const std::map<std::wstring, std::wstring>& tags, bool utf8);

// "hh:mm:ss.mmm" (hours and minutes optional) to seconds; text that is no number reads as 0.
double ParseDurationText(const std::wstring& text);
