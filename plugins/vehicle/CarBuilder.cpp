/*
 * Assembles a car on an existing node: body and chassis first, then a child node for each wheel,
 * and last the controller, which receives the wheels made before it.
 */
#include "plugins/vehicle/CarBuilder.h"

#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {

VehicleController& BuildCar(Node& car, const CarLayout& layout) {
  auto& body = car.AddComponent<RigidBody>();
  body.SetMass(layout.mass);
  body.SetCenterOfMass(layout.centerOfMass);
  body.SetSleepingAllowed(false);
  auto& chassis = car.AddComponent<BoxCollider>(layout.bodySize);
  chassis.SetCenter(layout.bodyCenter);

  const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  // Half distances centre the wheels on the car's origin: track 1.6 and wheelBase 2.6 give x = 0.8
  // and z = 1.3, with left at -x and front at +z.
  const float x = layout.track * 0.5f, z = layout.wheelBase * 0.5f;
  const glm::vec3 places[4] = {{-x, layout.wheelTop, z}, {x, layout.wheelTop, z},
                               {-x, layout.wheelTop, -z}, {x, layout.wheelTop, -z}};
  Wheel* wheels[4];
  for (int i = 0; i < 4; ++i) {
    Node& n = car.CreateChild(names[i]);
    n.SetLocalPosition(places[i]);
    Wheel& w = n.AddComponent<Wheel>();
    w.SetRadius(layout.wheelRadius);
    w.SetSuspensionDistance(layout.suspension);
    wheels[i] = &w;
  }
  auto& controller = car.AddComponent<VehicleController>();
  // These indices rely on the order shared by names and places; reordering those arrays alone
  // would hand the controller the wrong wheels.
  controller.frontLeft.wheel = Ref<Wheel>(wheels[0]);
  controller.frontRight.wheel = Ref<Wheel>(wheels[1]);
  controller.rearLeft.wheel = Ref<Wheel>(wheels[2]);
  controller.rearRight.wheel = Ref<Wheel>(wheels[3]);
  return controller;
}

}  // namespace flycar
