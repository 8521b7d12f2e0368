/*
 * Holds the category menu as constant tables, one set for what is shown and one for where the
 * items lead. Only position ties the two together, so adding, removing or moving an item or a
 * group needs the same change in both. For example, [1][2] is 医生在家 in kCategoryGroups and the page
 * with AS=28 in kCategoryPages.
 */
#pragma once
// The six groups of the category roll-up menu with their items, and the page each item opens.
// Captions live in the form (kCategoryGroups); pages in kCategoryPages, indexed [group][item].
#include <array>
#include <span>
#include <string_view>

#include "platform/form.h"

namespace qm {

namespace category_items {
// The blanks spread the two-character captions to about the width of 互联网; the second string goes
// without them.
inline constexpr std::array<RollupItem, 13> kNews{{
    {"国  内", "国内"}, {"国  际", "国际"}, {"财  经", "财经"}, {"房  产", "房产"}, {"汽  车", "汽车"},
    {"体  育", "体育"}, {"娱  乐", "娱乐"}, {"游  戏", "游戏"}, {"教  育", "教育"}, {"健  康", "健康"},
    {"科  技", "科技"}, {"社  会", "社会"}, {"互联网", "互联网"},
}};
inline constexpr std::array<RollupItem, 4> kParents{{
    {"父母必读", "父母必读"}, {"孩子健康", "孩子健康"}, {"医生在家", "医生在家"}, {"美食天天", "美食天天"},
}};
inline constexpr std::array<RollupItem, 2> kTeachers{{{"教育论文", "教育论文"}, {"教学教研", "教学教研"}}};
inline constexpr std::array<RollupItem, 2> kMoney{{{"发财秘籍", "发财秘籍"}, {"理财宝典", "理财宝典"}}};
inline constexpr std::array<RollupItem, 6> kStories{{
    {"幽默故事", "幽默故事"}, {"校园故事", "校园故事"}, {"民间故事", "民间故事"},
    {"儿童故事", "儿童故事"}, {"恐怖故事", "恐怖故事"}, {"成人故事", "成人故事"},
}};
inline constexpr std::array<RollupItem, 8> kFiction{{
    {"玄幻小说", "玄幻小说"}, {"言情小说", "言情小说"}, {"武侠小说", "武侠小说"}, {"网络小说", "网络小说"},
    {"青春校园", "青春校园"}, {"纪实文学", "纪实文学"}, {"历史军事", "历史军事"}, {"中外名著", "中外名著"},
}};
}  // namespace category_items

inline constexpr std::array<RollupGroup, 6> kCategoryGroups{{
    {"天天新闻", "天天新闻", category_items::kNews},
    {"家长学堂", "家长学堂", category_items::kParents},
    {"教师之家", "教师之家", category_items::kTeachers},
    {"生财有道", "生财有道", category_items::kMoney},
    {"我的故事", "我的故事", category_items::kStories},
    {"文学小说", "文学小说", category_items::kFiction},
}};

namespace category_pages {
// Keep the declared size in step with the list: one that is too small fails to compile, but one
// that is too large compiles and leaves empty strings at the end.
inline constexpr std::array<std::string_view, 13> kNews{
    "/xinwen1.htm", "/xinwen2.htm", "/xinwen3.htm",  "/xinwen4.htm",  "/xinwen5.htm",
    "/xinwen6.htm", "/xinwen7.htm", "/xinwen8.htm",  "/xinwen9.htm",  "/xinwen10.htm",
    "/xinwen11.htm", "/xinwen12.htm", "/xinwen13.htm",
};
// The AS numbers jump from 8 to 28, so a page can't be computed from its item's index.
inline constexpr std::array<std::string_view, 4> kParents{
    "/List1.asp?So=5&AS=7", "/List1.asp?So=5&AS=8", "/List1.asp?So=5&AS=28", "/List1.asp?So=5&AS=29",
};
inline constexpr std::array<std::string_view, 2> kTeachers{"/List1.asp?So=7&AS=12", "/List1.asp?So=7&AS=13"};
inline constexpr std::array<std::string_view, 2> kMoney{"/List1.asp?So=8&AS=14", "/List1.asp?So=8&AS=15"};
inline constexpr std::array<std::string_view, 6> kStories{
    "/List1.asp?So=9&AS=22", "/List1.asp?So=9&AS=23", "/List1.asp?So=9&AS=24",
    "/List1.asp?So=9&AS=25", "/List1.asp?So=9&AS=26", "/List1.asp?So=9&AS=27",
};
inline constexpr std::array<std::string_view, 8> kFiction{
    "/xiaoshuo/class1.asp?classid=1", "/xiaoshuo/class1.asp?classid=2", "/xiaoshuo/class1.asp?classid=3",
    "/xiaoshuo/class1.asp?classid=4", "/xiaoshuo/class1.asp?classid=5", "/xiaoshuo/class1.asp?classid=6",
    "/xiaoshuo/class1.asp?classid=7", "/xiaoshuo/class1.asp?classid=8",
};
}  // namespace category_pages

// The groups hold from 2 to 13 pages, and spans give them one element type. Indexing a span
// needn't be checked at run time, so an item index must be below the size of its own group.
inline constexpr std::array<std::span<const std::string_view>, 6> kCategoryPages{{
    category_pages::kNews, category_pages::kParents, category_pages::kTeachers,
    category_pages::kMoney, category_pages::kStories, category_pages::kFiction,
}};

// The menu's text font: 宋体, character height 12 pixels, normal weight.
inline constexpr FontDecl kCategoryMenuFont{.family = "宋体", .pixelHeight = 12, .weight = 400};

}  // namespace qm
