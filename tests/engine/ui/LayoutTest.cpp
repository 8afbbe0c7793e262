#include <gtest/gtest.h>

#include "UiFixture.h"

namespace flycar::test {
namespace {

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.width, w, 1e-3f);
  EXPECT_NEAR(r.height, h, 1e-3f);
}

// Anchored rectangles follow the canvas: corners stay at their corners, stretched elements
// take the new size, children stay inside their parents.
TEST_F(UiTest, AnchoredRectanglesAtTwoWindowSizes) {
  Node& full = Element("Full", nullptr, {0, 0}, {0, 0}, {0, 0});
  full.GetComponent<UiRect>()->Stretch(10.0f);
  Node& topRight = Element("TopRight", nullptr, {1, 1}, {-20, -30}, {100, 50});
  Node& centre = Element("Centre", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 100});
  Node& bar = Element("Bar", nullptr, {0, 0}, {0, 0}, {0, 40});
  auto* barRect = bar.GetComponent<UiRect>();
  barRect->anchorMin = {0, 0};
  barRect->anchorMax = {1, 0};
  barRect->pivot = {0.5f, 0};
  Node& child = Element("Child", &centre, {0, 1}, {5, -5}, {50, 20});

  struct Case {
    glm::vec2 canvas;
  };
  for (const Case c : {Case{{1032, 600}}, Case{{800, 480}}}) {
    SCOPED_TRACE(testing::Message() << "canvas " << c.canvas.x << "x" << c.canvas.y);
    Ui::SetCanvasSize(c.canvas);
    const float w = c.canvas.x, h = c.canvas.y;
    ExpectRect(full.GetComponent<UiRect>()->ScreenRect(), 10, 10, w - 20, h - 20);
    ExpectRect(topRight.GetComponent<UiRect>()->ScreenRect(), w - 20 - 100, h - 30 - 50, 100, 50);
    ExpectRect(centre.GetComponent<UiRect>()->ScreenRect(), w / 2 - 100, h / 2 - 50, 200, 100);
    ExpectRect(barRect->ScreenRect(), 0, 0, w, 40);
    // Top-left corner of the centred parent, 5 pixels in.
    ExpectRect(child.GetComponent<UiRect>()->ScreenRect(), w / 2 - 100 + 5, h / 2 + 50 - 5 - 20, 50, 20);
  }
}

// The node's local position is the anchored position; rotation and scale act about the pivot.
TEST_F(UiTest, PositionRotationAndScaleMoveTheElement) {
  Node& n = Element("E", nullptr, {0, 0}, {100, 100}, {40, 20});
  auto* r = n.GetComponent<UiRect>();
  n.SetLocalPosition({200, 150, 0});
  EXPECT_EQ(r->anchoredPosition(), glm::vec2(200, 150));
  ExpectRect(r->ScreenRect(), 200, 150, 40, 20);  // pivot (0,0) from Place
  r->pivot = {0.5f, 0.5f};
  n.SetLocalEulerAngles({0, 0, 90});
  ExpectRect(r->ScreenRect(), 190, 130, 20, 40);  // a quarter turn about the centre
  EXPECT_TRUE(r->ContainsScreenPoint({200, 165}));
  EXPECT_FALSE(r->ContainsScreenPoint({215, 150}));
  n.SetLocalEulerAngles({0, 0, 0});
  n.SetLocalScale({0.5f, 0.5f, 1});
  ExpectRect(r->ScreenRect(), 190, 145, 20, 10);
  EXPECT_FALSE(r->ContainsScreenPoint({182, 150}));
}

}  // namespace
}  // namespace flycar::test
