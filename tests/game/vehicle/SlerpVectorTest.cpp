#include <gtest/gtest.h>

#include "game/vehicle/DriveMe.h"

namespace flycar {
namespace {

TEST(SlerpVector, TurnsTheDirectionAndMovesTheLengthLinearly) {
  // A quarter turn, half way: 45 degrees, length between 1 and 3.
  const glm::vec3 half = SlerpVector({1, 0, 0}, {0, 3, 0}, 0.5f);
  EXPECT_NEAR(glm::length(half), 2.0f, 1e-5f);
  EXPECT_NEAR(half.x, half.y, 1e-5f);
  EXPECT_EQ(half.z, 0.0f);
  // Ends and clamping.
  EXPECT_NEAR(glm::distance(SlerpVector({1, 0, 0}, {0, 3, 0}, 0.0f), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(SlerpVector({1, 0, 0}, {0, 3, 0}, 1.0f), glm::vec3(0, 3, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(SlerpVector({1, 0, 0}, {0, 3, 0}, 7.0f), glm::vec3(0, 3, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(SlerpVector({1, 0, 0}, {0, 3, 0}, -1.0f), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
  // Same direction: only the length changes.
  const glm::vec3 same = SlerpVector({2, 0, 0}, {4, 0, 0}, 0.25f);
  EXPECT_NEAR(same.x, 2.5f, 1e-5f);
  // Opposite directions still give a finite vector of the interpolated length.
  const glm::vec3 back = SlerpVector({1, 0, 0}, {-1, 0, 0}, 0.5f);
  EXPECT_NEAR(glm::length(back), 1.0f, 1e-4f);
}

TEST(SlerpVector, LevellingAnglesMoveTowardTheNearestLevelAngle) {
  // Euler angles near 360 level toward 360, near 0 toward 0, yaw kept.
  const glm::vec3 e(350.0f, 90.0f, 10.0f);
  const glm::vec3 target(360.0f, 90.0f, 0.0f);
  const glm::vec3 step = SlerpVector(e, target, 1.0f / 60.0f);
  EXPECT_GT(step.x, 350.0f);
  EXPECT_LT(step.z, 10.0f);
  EXPECT_GT(step.z, 0.0f);
}

}  // namespace
}  // namespace flycar
