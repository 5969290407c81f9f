// The preview's vocabulary beside the engine's keyword table: the same
// actions with the same counts and conversions, but for the differences the
// preview is meant to have.
#include "previewlib/apply_edit_command.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

TEST(PreviewVocabulary, EveryEngineActionHasItsPreviewRow)
{
    std::size_t engine_count = 0, preview_count = 0;
    const tv::TActionKeyword* engine = tv::action_keywords(engine_count);
    const tv::TPreviewKeyword* preview = tv::preview_keywords(preview_count);
    std::map<std::string, const tv::TPreviewKeyword*> rows;
    for (std::size_t i = 0; i < preview_count; ++i)
        EXPECT_TRUE(rows.emplace(preview[i].name, &preview[i]).second) << "twice: " << preview[i].name;

    // The counts the preview runs with where they are not the engine's.
    const std::map<std::string, tv::TActionCounts> counts = {
        {"upscale", {}},
        {"separate_rgb", {3, -2}},
        {"separate_cmyk", {4, -2}},
        // Other counts reach the crop with neither form, which changes nothing.
        {"crop", {4, 2}},
    };
    const std::set<std::string> unguarded = {"square",     "canvas_size",     "static_background", "watermark",
                                             "watermark2", "text_watermark2", "watermark3",        "watermark4"};
    const std::set<std::string> own_conversion = {"resize", "upscale", "static_background", "watermark3",
                                                  "watermark4"};
    for (std::size_t i = 0; i < engine_count; ++i) {
        const tv::TActionKeyword& e = engine[i];
        const std::string name = e.keyword;
        SCOPED_TRACE(name);
        const auto found = rows.find(name);
        if (name == "transparency") {
            EXPECT_EQ(found, rows.end()) << "the preview blends no transparency";
            continue;
        }
        ASSERT_NE(found, rows.end()) << "no preview row";
        const tv::TPreviewKeyword& p = *found->second;
        const tv::TActionCounts want = counts.count(name) ? counts.at(name) : e.counts;
        for (int n = -1; n <= 21; ++n)
            EXPECT_EQ(p.counts.accepts(n), want.accepts(n)) << n << " parameters";
        EXPECT_EQ(p.guarded, unguarded.count(name) == 0);
        EXPECT_EQ(p.own != nullptr, own_conversion.count(name) == 1);
        rows.erase(found);
    }
    for (const auto& [name, row] : rows)
        ADD_FAILURE() << name << ": a preview row without an engine row";
}

} // namespace
