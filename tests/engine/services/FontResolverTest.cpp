#include "engine/services/FontResolver.h"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <string>

namespace {

// What the client asks for must resolve to a face TTF opens and that draws Chinese.
void ExpectUsableChineseFace(const eng::FontFace& face) {
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  TTF_Font* font = TTF_OpenFontIndex(face.path.c_str(), 24, face.index);
  ASSERT_NE(font, nullptr) << face.path << " #" << face.index << ": " << TTF_GetError();
  EXPECT_NE(TTF_GlyphIsProvided32(font, 0x4E2D), 0) << face.path;
  // In a collection the index picks the face: for zh-cn it must be the Simplified one.
  if (face.path.find("NotoSansCJK") != std::string::npos) {
    const char* family = TTF_FontFaceFamilyName(font);
    ASSERT_NE(family, nullptr);
    EXPECT_NE(std::string(family).find("SC"), std::string::npos) << family << " #" << face.index;
  }
  TTF_CloseFont(font);
  TTF_Quit();
}

TEST(FontResolverTest, SimheiResolvesToAChineseFace) {
  const auto face = eng::ResolveFontFamily("simhei");
  ASSERT_TRUE(face.has_value()) << "no CJK font installed";
  ExpectUsableChineseFace(*face);
  EXPECT_EQ(eng::ResolveFontFamily("simhei"), face);  // cached
}

TEST(FontResolverTest, LatinOnlyAndUnknownFamiliesFallBackToChinese) {
  for (const char* family : {"DejaVu Sans", "no such family at all", ""}) {
    SCOPED_TRACE(family);
    const auto face = eng::ResolveFontFamily(family);
    ASSERT_TRUE(face.has_value());
    ExpectUsableChineseFace(*face);
  }
}

TEST(FontResolverTest, AChineseFamilyIsKept) {
  const auto face = eng::ResolveFontFamily("WenQuanYi Zen Hei");
  ASSERT_TRUE(face.has_value());
  ExpectUsableChineseFace(*face);
  EXPECT_NE(face->path.find("wqy"), std::string::npos) << face->path;
}

}  // namespace
