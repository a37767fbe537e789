// Every picture or sound the client's sources name must exist under assets/, so a screen can
// never ask for a file that is not shipped. The scanner itself is checked first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetFiles.h"
#include "SourceScan.h"

namespace mj::assets_test {
namespace {

// Drops the line numbers, so that the cases below can state their expected result as plain
// strings.
std::vector<std::string> Texts(std::string_view source) {
  std::vector<std::string> out;
  for (const auto& l : ExtractStringLiterals(source)) out.push_back(l.text);
  return out;
}

TEST(AssetsSourceScan, ExtractsTheLiteralsACompilerWouldSee) {
  struct Case {
    const char* what;
    const char* source;
    std::vector<std::string> literals;
  } cases[] = {
      {"plain", R"(Sprite::create("bg.png");)", {"bg.png"}},
      {"two in a row", R"(f("a.png", "b.mp3");)", {"a.png", "b.mp3"}},
      {"adjacent literals join", "f(\"card_\" \"%d.png\");", {"card_%d.png"}},
      {"joined across lines", "f(\"boy/\"\n   \"10.mp3\");", {"boy/10.mp3"}},
      {"escaped quote", R"(f("say \"hi\".png");)", {"say \"hi\".png"}},
      {"line comment", "// f(\"gone.png\")\nf(\"kept.png\");", {"kept.png"}},
      {"block comment", "/* \"gone.png\" */ f(\"kept.png\");", {"kept.png"}},
      {"quote in a char literal", "char q = '\"'; f(\"x.png\");", {"x.png"}},
      {"digit separator", "int n = 1'000; f(\"x.png\");", {"x.png"}},
      {"raw string", "f(R\"(raw \"q\".png)\");", {"raw \"q\".png"}},
      {"comment between is not whitespace", "f(\"a\" /* c */ \"b\");", {"a", "b"}},
  };
  for (const auto& c : cases) {
    // Comparing whole vectors also checks the order and the count, so an extra literal picked up
    // from a comment fails as surely as a lost one.
    EXPECT_EQ(Texts(c.source), c.literals) << c.what;
  }
}

TEST(AssetsSourceScan, ReportsTheLineOfEachLiteral) {
  const auto literals = ExtractStringLiterals("a\n/* x\ny */\nf(\"one.png\");\n\n\"two.png\"");
  // Guards the two index accesses that follow.
  ASSERT_EQ(literals.size(), 2u);
  EXPECT_EQ(literals[0].line, 4);
  EXPECT_EQ(literals[1].line, 6);
}

TEST(AssetsSourceScan, RecognisesAssetNames) {
  // Only the ending counts, so an unexpanded pattern such as "boy/%d%d.mp3" is a name too.
  for (const char* yes : {"bg.png", "boy/%d%d.mp3", "x.ogg", "a.wav", "b.jpg"})
    EXPECT_TRUE(NamesAsset(yes)) << yes;
  // These have the ending in the wrong place, lack the dot or are empty.
  for (const char* no : {"png", ".png.txt", "simhei", "bg.PNG.bak", ""})
    EXPECT_FALSE(NamesAsset(no)) << no;
}

TEST(AssetsSourceScan, MatchesPrintfPatternsAgainstFiles) {
  // The odd names serve the escaping cases: "100%%.png" must reach 100%.png, and "a+b.png" matches
  // its file only if the plus is escaped, since a bare plus would ask for a run of a's followed by
  // b.
  const std::vector<std::string> files = {"card_1_9.png", "boy/47.mp3", "expression/face_12.png",
                                          "7.png",        "100%.png",   "a+b.png"};
  struct Case {
    const char* literal;
    bool matches;
  } cases[] = {
      {"card_%d_%d.png", true}, {"card_%d.png", false},  // the pattern must cover the whole name
      {"boy/%d%d.mp3", true},   {"girl/%d%d.mp3", false}, {"expression/face_%d.png", true},
      {"%d.png", true},         {"%02d.png", true},       {"%ld.png", true},
      {"%s.png", true},         {"100%%.png", true},  // "%%" prints one '%'
      {"a+b.png", true},                              // regex characters stand for themselves
      {"aab.png", false},       {"card_1_9.png", true},   {"card_1_10.png", false},
      {"face_%d.png", false},  // the folder is part of the name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesAnyAsset(c.literal, files), c.matches) << c.literal;
  }
}

// Complements the manifest tests: the names come from the client's own sources, so a new picture
// used in code is checked even if nobody added it to the manifest. A pattern passes as soon as one
// file fits it; that a numbered family is complete is for the manifest to prove.
TEST(AssetsSourceScan, EveryPictureAndSoundTheClientNamesExists) {
  const auto assets = ListFiles(AssetDir());
  // With no assets at all, every name in the sources would be reported, so the test stops first.
  ASSERT_FALSE(assets.empty());
  int checked = 0;
  for (const char* folder : {"Classes", "app"}) {
    const auto root = SourceDir() / folder;
    for (const auto& rel : ListFiles(root)) {
      const auto ext = std::filesystem::path(rel).extension().string();
      if (ext != ".cpp" && ext != ".cc" && ext != ".cxx" && ext != ".h" && ext != ".hpp" &&
          ext != ".hh" && ext != ".inl" && ext != ".mm")
        continue;
      // Each Literal owns a copy of its text, so the loop does not need the file's contents to
      // outlive the extraction.
      for (const auto& lit : ExtractStringLiterals(ReadFile(root / rel))) {
        if (!NamesAsset(lit.text)) continue;
        ++checked;
        // An expectation, so one run lists all the names without a file, each with folder, path
        // and line.
        EXPECT_TRUE(MatchesAnyAsset(lit.text, assets))
            << folder << "/" << rel << ":" << lit.line << ": no asset for \"" << lit.text << "\"";
      }
    }
  }
  // Puts the number of names checked into the test report, where a sudden drop would show that the
  // scan reached fewer sources.
  RecordProperty("asset_names_checked", checked);
}

}  // namespace
}  // namespace mj::assets_test
