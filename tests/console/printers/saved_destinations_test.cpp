#include "printers/saved_destinations.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace talvo::printers {
namespace {

TEST(SavedDestinationsTest, LinesOfAnLpoptionsFile) {
  const auto saved = parse_saved_destinations(
      "# comment\n"
      "Dest Office sides=two-sided-long-edge\n"
      "Default Office/draft print-quality=3 media=a4\n"
      "Dest\n"
      "Other Q\n"
      "dest Lab/x\n");
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].queue, "Office");
  EXPECT_EQ(saved[0].instance, "");
  EXPECT_EQ(saved[0].options, "sides=two-sided-long-edge");
  EXPECT_FALSE(saved[0].is_default);
  EXPECT_EQ(saved[1].instance, "draft");
  EXPECT_EQ(saved[1].options, "print-quality=3 media=a4");
  EXPECT_TRUE(saved[1].is_default);
  EXPECT_EQ(saved[2].queue, "Lab");
  EXPECT_EQ(saved[2].instance, "x");
  EXPECT_EQ(saved[2].options, "");

  EXPECT_EQ(saved_options(saved, {"Office", ""}), "sides=two-sided-long-edge");
  EXPECT_EQ(saved_options(saved, {"Office", "draft"}), "print-quality=3 media=a4");
  EXPECT_EQ(saved_options(saved, {"Plain", ""}), "") << "a queue without saved options";
  EXPECT_EQ(saved_options(saved, {"Office", "nosuch"}), std::nullopt) << "an instance nobody saved";
}

// LPDEST, then PRINTER, each where it is set and not empty, then the last
// "Default" line of the files.
TEST(SavedDestinationsTest, TheChosenDefaultDestination) {
  const auto saved = parse_saved_destinations("Default Office\nDest Lab\nDefault Lab/draft\n");
  const struct {
    const char* what;
    Settings variables;
    std::string queue;
    std::string instance;
  } cases[] = {
      {"the last Default line", {}, "Lab", "draft"},
      {"LPDEST over the files", {.lpdest = "Hall"}, "Hall", ""},
      {"LPDEST over PRINTER", {.lpdest = "Hall/big", .printer = "Desk"}, "Hall", "big"},
      {"PRINTER where LPDEST is empty", {.lpdest = "", .printer = "Desk"}, "Desk", ""},
      {"an empty PRINTER passes to the files", {.printer = ""}, "Lab", "draft"},
  };
  for (const auto& c : cases) {
    const auto chosen = chosen_default(c.variables, saved);
    ASSERT_TRUE(chosen.has_value()) << c.what;
    EXPECT_EQ(chosen->queue, c.queue) << c.what;
    EXPECT_EQ(chosen->instance, c.instance) << c.what;
  }
  EXPECT_FALSE(chosen_default({}, parse_saved_destinations("Dest Office\n")).has_value())
      << "none chooses: the spooler's own default";
}

// Names the spooler can have; the others cut or escape a queue's address, or
// the spooler refuses an address with "..".
TEST(SavedDestinationsTest, QueueNames) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"Office", true},
      {"HP_LaserJet-4.2@lab", true},
      {"Büro", true},
      {std::string(127, 'q'), true},
      {std::string(128, 'q'), false},
      {"", false},
      {"..", false},
      {"a..b", false},
      {"two words", false},
      {"tab\tbed", false},
      {"a/b", false},
      {"a#b", false},
      {"a?b", false},
      {"a\\b", false},
      {"a'b", false},
      {"a\"b", false},
      {"del\x7f", false},
      {"bell\a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_queue_name(c.name), c.valid) << '"' << c.name << '"';
}

// The refusal quotes the destination as the user wrote it, instance and all.
TEST(QueueNames, TheRefusalQuotesTheNameGiven) {
  const std::string rule = " is not a valid queue name (at most 127 bytes, without blanks, \"/\", \"#\" or \"..\")";
  const struct {
    const char* given;
    std::optional<std::string> refusal;
  } cases[] = {
      {"Office", std::nullopt},
      {"Office/duplex", std::nullopt},
      {"../Q", "\"../Q\"" + rule},
      {"a b/draft", "\"a b/draft\"" + rule},
      {"/draft", "\"/draft\"" + rule},
  };
  for (const auto& c : cases) EXPECT_EQ(queue_name_refusal(c.given), c.refusal) << c.given;
}

}  // namespace
}  // namespace talvo::printers
