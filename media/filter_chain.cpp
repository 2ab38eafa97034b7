/*
 * Builds filter-graph description text entry by entry and keeps a balance per label, so a finished
 * chain can be checked. Append writes "[in]name=args[out];", counting each input label +1 and each
 * output label -1. Link then removes the chain's external inputs and adds its external outputs,
 * and accepts only when every balance is zero. RenameFilterLabels needs those recorded external
 * labels to splice the chain into another one under new names, through RenameLabels.
 */
#include "media/filter_chain.h"

#include <algorithm>
#include <cstddef>

#include "core/neutral_text.h"
#include "media/ffmpeg.h"

namespace {

// A label that one entry produces (-1) and another consumes (+1) ends at 0; only labels left open
// keep a non-zero balance.
void Count(std::map<std::string, int>& counts, const std::string& label, int delta) {
  counts[label] += delta;  // a new label starts at 0
}

// Renames every "[label]" found in the map, in one pass, as plain text: a new name that is
// also an old one is not renamed twice, and labels may hold characters with a meaning in
// patterns. Escaped and quoted text (file names) is passed over as the graph parser does.
std::string RenameLabels(const std::string& text, const std::map<std::string, std::string>& names) {
  // Each character is copied unless it opens a label found in the map. A backslash is copied
  // together with the next character. A quote is copied through to its closing quote, or to the
  // end when there is none, because npos clamps to the last index. For example, "[a]crop=w=1[b];"
  // with a->x gives "[x]crop=w=1[b];".
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::size_t end = i;
    if (c == '\\') {
      end = std::min(i + 1, text.size() - 1);
    } else if (c == '\'') {
      end = std::min(text.find('\'', i + 1), text.size() - 1);
    } else if (c == '[') {
      const std::size_t close = text.find(']', i);
      if (close != std::string::npos) {
        const auto found = names.find(text.substr(i + 1, close - i - 1));
        if (found != names.end()) {
          out += "[" + found->second + "]";
          i = close;
          continue;
        }
        // A label not in the map is copied whole up to its ']', so its contents are not scanned
        // again.
        end = close;
      }
    }
    out.append(text, i, end - i + 1);
    i = end;
  }
  return out;
}

}  // namespace

// A key that is empty gives a positional value. For example, inputs {"in"}, name "scale", args
// {{"w","2"},{"","3"}} and outputs {"out"} give "[in]scale=w=2:3[out];".
void MCFilterChain::Append(const std::vector<std::string>& inputs, const std::string& name,
                           const MCFilterArgs& args, const std::vector<std::string>& outputs) {
  std::string entry;
  for (const std::string& label : inputs) {
    Count(labelCounts, label, +1);
    entry += "[" + label + "]";
  }
  for (const std::string& label : outputs) Count(labelCounts, label, -1);
  entry += name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    entry += i == 0 ? "=" : ":";
    if (!args[i].first.empty()) entry += args[i].first + "=";
    entry += args[i].second;
  }
  for (const std::string& label : outputs) entry += "[" + label + "]";
  description += entry + ";";
}

// The external labels are counted into labelCounts before the check and stay there whether it
// passes or not. A chain whose entries named no label at all counts as empty, and its text stays
// empty.
int MCFilterChain::Link(const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs, std::string& text) {
  text.clear();
  if (labelCounts.empty()) {
    inputLabels.clear();
    outputLabels.clear();
    return 0;
  }
  for (const std::string& label : inputs) Count(labelCounts, label, -1);
  for (const std::string& label : outputs) Count(labelCounts, label, +1);
  for (const auto& [label, balance] : labelCounts) {
    if (balance != 0) return AVERROR(EINVAL);
  }
  text = description;
  // The text drops the final ';' so it ends with the last filter. The description itself keeps the
  // ';', so a spliced copy ends like an Append entry.
  if (!text.empty() && text.back() == ';') text.pop_back();
  inputLabels = inputs;
  outputLabels = outputs;
  return 0;
}

bool RenameFilterLabels(MCFilterChain& target, const std::vector<std::string>& newInputs,
                        const MCFilterChain& source, const std::vector<std::string>& newOutputs) {
  if (source.description.empty() || source.inputLabels.size() != newInputs.size() ||
      source.outputLabels.size() != newOutputs.size()) {
    return false;
  }
  std::map<std::string, std::string> names;
  for (std::size_t i = 0; i < newInputs.size(); ++i) {
    names[source.inputLabels[i]] = newInputs[i];
    // In target the new inputs are consumed (+1) and the new outputs produced (-1). Labels inside
    // source other than its external ones are copied under their own names.
    Count(target.labelCounts, newInputs[i], +1);
  }
  for (std::size_t i = 0; i < newOutputs.size(); ++i) {
    names[source.outputLabels[i]] = newOutputs[i];
    Count(target.labelCounts, newOutputs[i], -1);
  }
  const std::string text = RenameLabels(source.description, names);
  target.description += text;
  return true;
}

std::string EscapeFilterArg(const std::string& path) { return EscapeFilterGraphValue(path); }
