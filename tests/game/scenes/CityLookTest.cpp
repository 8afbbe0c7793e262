// The city's night: a starry sky switches the registered looks to their night versions and
// dims the sun; a day sky and the end of the scene switch them back.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/render/Light.h"
#include "engine/render/Render.h"
#include "game/models/CityTextures.h"
#include "game/scenes/CityLook.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

class CityLookTest : public test::WorldTest {};

TEST_F(CityLookTest, AStarrySkyTurnsTheLooksToNightAndTheSunToMoonlight) {
  Light& sun = world->CreateNode("Sun").AddComponent<Light>();
  const float dayIntensity = sun.intensity;
  auto lamp = Material::Make(glm::vec4(1.0f));
  Material night = *lamp;
  night.lit = false;
  night.emissive = glm::vec3(0.5f);
  city::RegisterNightLook(lamp, *lamp, night);
  Node& look = world->CreateNode("CityLook");
  look.AddComponent<CityLook>();
  Frames(1);
  EXPECT_FALSE(city::IsNight());
  EXPECT_TRUE(lamp->lit);

  auto starry = std::make_shared<SkyMaterial>();
  starry->stars = true;
  Render::SetSky(starry);
  Frames(1);
  EXPECT_TRUE(city::IsNight());
  EXPECT_FALSE(lamp->lit);
  EXPECT_EQ(lamp->emissive, glm::vec3(0.5f));
  EXPECT_LT(sun.intensity, dayIntensity * 0.5f);

  Render::SetSky(std::make_shared<SkyMaterial>());
  Frames(1);
  EXPECT_TRUE(lamp->lit);
  EXPECT_FLOAT_EQ(sun.intensity, dayIntensity);

  Render::SetSky(starry);
  Frames(1);
  ASSERT_FALSE(lamp->lit);
  world->Destroy(look);
  Frames(1);
  EXPECT_FALSE(city::IsNight());
  EXPECT_TRUE(lamp->lit);  // the next scene starts by day
}

}  // namespace
}  // namespace flycar
