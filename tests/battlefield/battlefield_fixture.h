// A clean machine in graphics mode with clean records, and a look at the framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/records.h"
#include "platform/graph.h"
#include "platform/video.h"

inline int Pixel(int x, int y) {
    return Video.graphics[y * ScreenWidth + x];
}

inline void FlatTerrain(int row) {
    Terrain.fill(static_cast<std::int16_t>(row));
}

class Battlefield : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetAllRecords();
        ResetVideo();
        ResetGraphics();
        InitGraph("");
    }
    void TearDown() override { CloseGraph(); }
};
