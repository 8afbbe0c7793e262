#pragma once
// Pieces the benchmarks share: percentiles, timing of the physics step inside a frame, Bullet
// conversions and a raw vehicle raycaster, and a throwaway settings store for the real level.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/System.h"

namespace flycar::bench {

// The value at fraction p (0..1) of the sorted samples, nearest rank; 0 without samples.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const double last = static_cast<double>(v.size() - 1);
  return v[static_cast<std::size_t>(std::min(last, p * last + 0.5))];
}

// The machine's load average over 1, 5 and 15 minutes (/proc/loadavg) and its cores, printed
// beside a benchmark's figures: on a busy machine the times read high.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(in >> one >> five >> fifteen)) return "load average unknown";
  char text[96];
  std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f on %u cores", one, five, fifteen,
                static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
  return text;
}
// Flushed at once: a benchmark that forks must not print it twice.
inline void PrintLoadAverage(const char* bench) {
  std::printf("%s: %s\n", bench, LoadAverage().c_str());
  std::fflush(stdout);
}

// Time spent in the physics systems' fixed steps: one system runs before the physics step and
// one after it; gPhysicsSeconds sums what lies between (a benchmark resets it each frame).
inline double gPhysicsSeconds = 0.0;
inline std::chrono::steady_clock::time_point gPhysicsStart;
struct PhysicsStart : System {
  void FixedStep(float) override { gPhysicsStart = std::chrono::steady_clock::now(); }
  int Order() const override { return -1000; }
};
struct PhysicsStop : System {
  void FixedStep(float) override {
    gPhysicsSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - gPhysicsStart).count();
  }
  int Order() const override { return 1000; }
};

inline btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion Bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

// The vehicle raycaster a careful raw Bullet user writes: it never hits its own chassis (Bullet's
// default one does, and a car on a street then lies on its belly), and optionally no trigger
// (an object without contact response).
class RawRaycaster final : public btVehicleRaycaster {
 public:
  RawRaycaster(btDynamicsWorld& world, const btCollisionObject* self, bool skipTriggers = false)
      : world_(world), self_(self), skipTriggers_(skipTriggers) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Ray : btCollisionWorld::ClosestRayResultCallback {
      Ray(const btVector3& f, const btVector3& t, const btCollisionObject* s, bool skip)
          : ClosestRayResultCallback(f, t), self(s), skipTriggers(skip) {}
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self && (!skipTriggers || o->hasContactResponse()) &&
               ClosestRayResultCallback::needsCollision(proxy);
      }
      const btCollisionObject* self;
      bool skipTriggers;
    } ray(from, to, self_, skipTriggers_);
    world_.rayTest(from, to, ray);
    if (!ray.hasHit()) return nullptr;
    result.m_hitPointInWorld = ray.m_hitPointWorld;
    result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
    result.m_distFraction = ray.m_closestHitFraction;
    return const_cast<btCollisionObject*>(ray.m_collisionObject);
  }

 private:
  btDynamicsWorld& world_;
  const btCollisionObject* self_;
  bool skipTriggers_;
};

// A settings store in a fresh temporary folder for the level: car 0 unlocked and chosen, and
// the mode that never ends a run by time or fuel. The folder goes with it.
class LevelSettings {
 public:
  explicit LevelSettings(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() / ("flycar-" + name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    store_.Open(dir_);
    Settings::Use(&store_);
    Settings::SetInt("CarLock0", 1);
    Settings::SetInt("UserCar", 0);
    Settings::SetInt("Mode", 0);
  }
  ~LevelSettings() {
    Settings::Use(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  LevelSettings(const LevelSettings&) = delete;
  LevelSettings& operator=(const LevelSettings&) = delete;

 private:
  std::filesystem::path dir_;
  SettingsStore store_;
};

}  // namespace flycar::bench
