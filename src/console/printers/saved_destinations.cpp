/*
 * Reads the destinations saved in lpoptions lines and answers which one is the default and which
 * options belong to a name. The text is parsed once into a list, which chosen_default and
 * saved_options then search; in both, the last matching line wins. Names are split at the slash
 * into queue and instance, and only the queue part is held to the rules for queue names.
 */
#include "printers/saved_destinations.hpp"

#include <algorithm>

#include "text_lines.hpp"

namespace talvo::printers {
constexpr std::string_view kBlanks = " \t";  // between the words of an lpoptions line

// Splits at the first slash only: "laser/draft/x" gives queue "laser" and instance "draft/x".
DestinationName split_destination(std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

bool is_queue_name(std::string_view name) {
  constexpr std::size_t kLongestName = 127;
  constexpr std::string_view kCutting = "/\\?'\"#";
  if (name.empty() || name.size() > kLongestName || name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [&](char c) {
    // Without the cast, bytes above 127 would be negative where char is signed and would be
    // refused as blanks.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7f || kCutting.find(c) != std::string_view::npos;
  });
}

std::string not_a_queue_name(std::string_view name) {
  return "\"" + std::string(name) +
         "\" is not a valid queue name (at most 127 bytes, without blanks, \"/\", \"#\" or \"..\")";
}

std::optional<std::string> queue_name_refusal(std::string_view given) {
  if (is_queue_name(split_destination(given).queue)) return std::nullopt;
  return not_a_queue_name(given);
}

std::vector<SavedDestination> parse_saved_destinations(std::string_view text) {
  std::vector<SavedDestination> saved;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    const std::string_view keyword = first_word(line, kBlanks);
    const bool is_default = keyword == "Default" || keyword == "default";
    if (!is_default && keyword != "Dest" && keyword != "dest") continue;
    const DestinationName name = split_destination(first_word(line, kBlanks));
    // A keyword with no name after it, or a name such as "/draft", has no queue and is skipped.
    if (name.queue.empty()) continue;
    const auto options = line.find_first_not_of(" \t");
    saved.push_back({name.queue, name.instance,
                     options == std::string_view::npos ? "" : std::string(line.substr(options)), is_default});
  }
  return saved;
}

std::optional<DestinationName> chosen_default(const Settings& settings, const std::vector<SavedDestination>& saved) {
  // LPDEST goes before PRINTER and both before the saved lines; an empty variable counts as unset.
  // The name need not be among the saved ones.
  for (const std::optional<std::string>& variable : {settings.lpdest, settings.printer}) {
    if (variable && !variable->empty()) return split_destination(*variable);
  }
  std::optional<DestinationName> chosen;
  for (const SavedDestination& line : saved) {
    if (line.is_default) chosen = DestinationName{line.queue, line.instance};
  }
  return chosen;
}

std::optional<std::string> saved_options(const std::vector<SavedDestination>& saved, const DestinationName& name) {
  std::optional<std::string> options;
  // A plain queue without a saved line still has options, namely none (""). An instance exists
  // only through its line, so an unknown one gives nullopt.
  if (name.instance.empty()) options = "";
  for (const SavedDestination& line : saved) {
    if (line.queue == name.queue && line.instance == name.instance) options = line.options;
  }
  return options;
}

}  // namespace talvo::printers
