#pragma once
// The thirteen entries of the channel toolbar, in display order (separators count as entries).
#include <array>

#include "platform/form.h"

namespace qm {

inline constexpr std::array<ToolbarEntry, 13> kChannelToolbarEntries{{
    {.caption = " 发表文章 ", .imageIndex = 19},  // a pencil
    {.separator = true},
    {.caption = "家长学堂", .imageIndex = 75},  // one person
    {.caption = "教师之家", .imageIndex = 29},  // two persons
    {.caption = "生财有道", .imageIndex = 7},   // a calculator
    {.caption = "我的故事", .tip = "我的故事", .imageIndex = 42},  // a ring-bound notebook
    {.caption = "文学小说", .tip = "文学小说", .imageIndex = 2},   // a notebook with coloured tabs
    {.separator = true},
    {.caption = "Vantry社区", .tip = "Vantry社区", .imageIndex = 45},  // a browser window with a globe
    {.caption = "网络音乐", .tip = "网络音乐", .imageIndex = 40},      // musical notes
    {.caption = "网络电视", .tip = "网络电视", .imageIndex = 34},      // a screen
    {.caption = "休闲游戏", .tip = "休闲游戏", .imageIndex = 77},      // a wizard's hat with stars
    {.caption = "网址大全", .tip = "网址大全", .imageIndex = 33},      // a house
}};

}  // namespace qm
