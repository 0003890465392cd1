// What the build knows of itself: written by the build (build_id.cmake) into build_info.cpp.
#pragma once

#include <span>
#include <string_view>

namespace kovrel {

// The program's version, as the project states it.
std::string_view ProgramVersion();
// A digest of the sources the game's behaviour comes from: the emulated PC and every game layer.
// Hosts, tools and tests are left out: they do not change what the game does with its input.
std::string_view BuildId();
// The data files the build lays out beside the program, as paths relative to that folder.
std::span<const std::string_view> DataFileNames();

} // namespace kovrel
