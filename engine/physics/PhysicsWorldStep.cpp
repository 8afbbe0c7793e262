// The physics step: sync from the nodes, Bullet's step, the write-back to the nodes, and the
// contacts and trigger events compared with the last step.
#include <algorithm>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/PhysicsBackend.h"

namespace flycar {

namespace {

std::uint64_t PairKey(const Collider& a, const Collider& b) {
  return (static_cast<std::uint64_t>(a.state().id) << 32) | b.state().id;
}

// Whether the node's scale changed since the collider's shape was built.
bool Rescaled(const Collider& c) {
  const glm::vec3 d = glm::abs(glm::abs(c.node().lossyScale()) - c.state().builtScale);
  return d.x > 1e-5f || d.y > 1e-5f || d.z > 1e-5f;
}

}  // namespace

// Brings Bullet up to date with the nodes before a step. Colliders whose place changed (another
// body above them, a new root or scale) are rebuilt after the passes, in the order found.
void PhysicsWorld::Impl::Sync() {
  ++syncs;
  std::vector<Collider*> rehome;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    PrefetchAhead(bodies, i, PrefetchFor::Sync);
    if (bodies[i]->state().inWorld) SyncBody(*bodies[i], rehome);
  }
  SyncGroups(rehome);
  SyncOwnStatics(rehome);
  for (Collider* c : rehome) {
    DetachCollider(*c);
    AttachCollider(*c);
  }
  if (staticsMoved) WakeOnMovedStatics();
  for (Joint* j : joints) EnsureJoint(*j);
}

// A body moved by code teleports; its colliders that moved on it update their compound child.
void PhysicsWorld::Impl::SyncBody(RigidBody& b, std::vector<Collider*>& rehome) {
  auto& s = b.state();
  const std::uint64_t v = b.node().TransformVersion();
  if (v != s.seen) {  // moved by code: teleport; a new scale rebuilds its shapes
    PlaceBody(b);
    const glm::vec3 scale = b.node().lossyScale();
    if (glm::any(glm::greaterThan(glm::abs(scale - s.scale), glm::vec3(1e-5f)))) {
      s.scale = scale;
      rehome.insert(rehome.end(), s.colliders.begin(), s.colliders.end());
    }
  }
  bool childMoved = false;
  for (Collider* c : s.followers) {
    auto& cs = c->state();
    const std::uint64_t cv = c->node().TransformVersion();
    if (cv - cs.seen != v - cs.ownerSeen) {
      if (NearestBody(c->node()) != &b || Rescaled(*c)) {
        rehome.push_back(c);
      } else {
        cs.relative = RelativeTo(b.node(), *c);
        if (cs.home == ColliderHome::Body) {
          if (cs.childIndex >= 0)
            s.compound->updateChildTransform(cs.childIndex, ChildInBody(cs.relative, s.com), false);
          childMoved = true;
        }
      }
    }
    cs.seen = cv;
    cs.ownerSeen = v;
    if (cs.home == ColliderHome::BodyTrigger)
      cs.own->setWorldTransform(NodeTransform(b.node()) * cs.relative);
  }
  if (childMoved) {  // a new shape wakes the body, which may have fallen asleep in its old one
    s.compound->recalculateLocalAabb();
    ChooseShape(b);
    dynamics.updateSingleAabb(s.body.get());
    s.body->activate(true);
  }
  if (s.vehicleDirty) RebuildVehicle(b);
  // The velocity just before the step, for the relative velocity of contacts that begin in it
  // (read here, while the body is at hand, rather than in a pass of its own). A car's is read
  // in its vehicle's update instead, with its wheels (BeforeSolver).
  if (!s.vehicle) s.preStepVelocity = s.kinematic ? glm::vec3(0.0f) : ToGlm(s.body->getLinearVelocity());
}

// A wheel node moved on the body (an unfolding car): its suspension top moves with it.
void PhysicsWorld::Impl::SyncWheelMounts(RigidBody& b, std::uint64_t v) {
  auto& s = b.state();
  for (int i = 0; i < s.vehicle->getNumWheels(); ++i) {
    Wheel& w = *s.vehicleWheels[static_cast<std::size_t>(i)];
    auto& ws = w.state();
    const std::uint64_t wv = w.node().TransformVersion();
    if (wv - ws.seen != v - ws.ownerSeen) {
      const glm::quat inv = glm::inverse(b.node().rotation());
      s.vehicle->getWheelInfo(i).m_chassisConnectionPointCS =
          ToBt(inv * (w.node().position() - b.node().position()) - s.com);
    }
    ws.seen = wv;
    ws.ownerSeen = v;
  }
}

// A static group follows its root node in one transform change; its colliders that moved
// inside it update their child one by one.
void PhysicsWorld::Impl::SyncGroups(std::vector<Collider*>& rehome) {
  for (auto& gp : groupList) {
    StaticGroup& g = *gp;
    const std::uint64_t rv = g.root->TransformVersion();
    const bool moved = rv != g.seen;
    if (moved) {
      g.object->setWorldTransform(NodeTransform(*g.root));
      g.seen = rv;
      const glm::vec3 scale = g.root->lossyScale();
      const bool rescaled = glm::any(glm::greaterThan(glm::abs(scale - g.scale), glm::vec3(1e-5f)));
      g.scale = scale;
      if (g.root->parent() || rescaled) {  // no longer a root, or resized: rebuild its colliders
        for (Collider* c : g.colliders) rehome.push_back(c);
        continue;
      }
    }
    bool changed = false;
    for (Collider* c : g.colliders) {
      auto& cs = c->state();
      const std::uint64_t cv = c->node().TransformVersion();
      if (cv - cs.seen != rv - cs.ownerSeen) {
        if (&c->node().root() != g.root || NearestBody(c->node()) || Rescaled(*c)) {
          rehome.push_back(c);
        } else {
          cs.relative = RelativeTo(*g.root, *c);
          if (cs.childIndex >= 0) g.compound->updateChildTransform(cs.childIndex, cs.relative, false);
          changed = true;
        }
      }
      cs.seen = cv;
      cs.ownerSeen = rv;
    }
    if (changed) g.compound->recalculateLocalAabb();
    if (moved || changed) {
      dynamics.updateSingleAabb(g.object.get());
      g.movedAt = syncs;
      staticsMoved = true;
    }
  }
}

// Static colliders with an object of their own follow their nodes.
void PhysicsWorld::Impl::SyncOwnStatics(std::vector<Collider*>& rehome) {
  for (Collider* c : ownStatics) {
    auto& cs = c->state();
    const std::uint64_t cv = c->node().TransformVersion();
    if (cv == cs.seen) continue;
    cs.seen = cv;
    if (NearestBody(c->node()) || Rescaled(*c)) {
      rehome.push_back(c);
      continue;
    }
    cs.relative = RelativeTo(c->node(), *c);
    cs.own->setWorldTransform(NodeTransform(c->node()) * cs.relative);
    dynamics.updateSingleAabb(cs.own.get());
    cs.movedAt = syncs;
    staticsMoved = true;
  }
}

// Bodies asleep on a static that moved away wake up.
void PhysicsWorld::Impl::WakeOnMovedStatics() {
  auto moved = [this](const Collider& c) {
    const auto& cs = c.state();
    return cs.movedAt == syncs || (cs.home == ColliderHome::Group && cs.group->movedAt == syncs);
  };
  for (const TouchPair& p : pairs) {
    RigidBody* other = moved(*p.a) ? p.b->state().body : moved(*p.b) ? p.a->state().body : nullptr;
    if (other && other->state().inWorld) other->state().body->activate(true);
  }
  staticsMoved = false;
}

void PhysicsWorld::Impl::WriteBack() {
  // One pass in body order (by depth): a body's node moves only with its own write and its
  // ancestors', which come before it, so its version is final once it is written.
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    RigidBody* b = bodies[i];
    PrefetchAhead(bodies, i, PrefetchFor::WriteBack);
    auto& s = b->state();
    if (!s.inWorld) continue;
    if (!s.kinematic && s.body->isActive()) {
      const btTransform& t = s.body->getWorldTransform();
      const glm::quat rot = glm::normalize(ToGlm(t.getRotation()));
      b->node().SetPositionAndRotation(ToGlm(t.getOrigin()) - rot * s.com, rot);
    }
    s.seen = b->node().TransformVersion();
    if (s.bodyTriggers > 0) {
      const btTransform nodeT = NodeTransform(b->node());
      for (Collider* c : s.colliders)
        if (c->state().home == ColliderHome::BodyTrigger)
          c->state().own->setWorldTransform(nodeT * c->state().relative);
    }
    if (s.vehicle) RollWheels(*b, Time::kFixedStep);
  }
}

void PhysicsWorld::Impl::GatherContacts() {
  // The manifolds' points by collider pair: consecutive points of a manifold between the same
  // two colliders make one run, and only the runs are sorted (a pile-up has thousands of points
  // but a few pairs per manifold).
  runs.clear();
  entries.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    const Collider* last0 = nullptr;
    const Collider* last1 = nullptr;
    for (int k = 0; k < n; ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      Collider* c0 = ColliderOf(m->getBody0(), p.m_index0);
      Collider* c1 = ColliderOf(m->getBody1(), p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      if (c0 == last0 && c1 == last1 && runs.back().manifold == m && runs.back().first + runs.back().count == k) {
        ++runs.back().count;
        continue;
      }
      const RigidBody* b0 = c0->state().body;
      if (b0 && b0 == c1->state().body) continue;
      last0 = c0;
      last1 = c1;
      AddRun(*c0, *c1, m, k);
    }
  }
  AddTriggerOverlaps();
  std::sort(runs.begin(), runs.end(), [](const PairRun& x, const PairRun& y) {
    return x.key != y.key ? x.key < y.key : x.order < y.order;
  });

  // Compare with the pairs of the previous step: new pairs begin, missing ones end. A pair
  // whose collider left the world (disabled, node inactive) is kept without an exit, so coming
  // back in the same place sends nothing. Only a new contact needs its points: they are copied
  // now (callbacks may change the world and free Bullet's manifolds before every event is sent).
  nextPairs.clear();
  events.clear();
  auto previous = pairs.begin();
  auto ended = [&](const TouchPair& p) {
    if (InWorld(*p.a) && InWorld(*p.b)) {
      if (p.trigger) events.push_back(Event{0, 0, p, 2});
    } else {
      nextPairs.push_back(p);
    }
  };
  for (std::size_t i = 0; i < runs.size();) {
    std::size_t j = i;
    while (j < runs.size() && runs[j].key == runs[i].key) ++j;
    const TouchPair current{runs[i].key, runs[i].a, runs[i].b, runs[i].a->isTrigger() || runs[i].b->isTrigger()};
    while (previous != pairs.end() && previous->key < current.key) ended(*previous++);
    const bool existed = previous != pairs.end() && previous->key == current.key;
    if (existed) ++previous;
    nextPairs.push_back(current);
    if (!existed) {
      const std::size_t first = entries.size();
      if (!current.trigger)
        for (std::size_t r = i; r < j; ++r) {
          const PairRun& run = runs[r];
          for (int k = run.first; k < run.first + run.count; ++k) {
            const btManifoldPoint& p = run.manifold->getContactPoint(k);
            entries.push_back(PointEntry{run.a, run.b, p.getPositionWorldOnA(), p.getPositionWorldOnB(),
                                         p.m_normalWorldOnB, p.getDistance(), run.swapped});
          }
        }
      events.push_back(Event{first, entries.size(), current, current.trigger ? 1 : 0});
    }
    i = j;
  }
  while (previous != pairs.end()) ended(*previous++);
  pairs.swap(nextPairs);
}

void PhysicsWorld::Impl::AddTriggerOverlaps() {
  for (const TriggerOverlap* t : dispatcher.triggerOverlaps)
    for (const TriggerOverlap::ChildPair& p : t->overlaps) {
      Collider* c0 = ColliderOf(t->object0, p.child0);
      Collider* c1 = ColliderOf(t->object1, p.child1);
      if (!c0 || !c1 || c0 == c1) continue;
      const RigidBody* b0 = c0->state().body;
      if (b0 && b0 == c1->state().body) continue;
      AddRun(*c0, *c1, nullptr, 0);
    }
}

void PhysicsWorld::Impl::AddRun(Collider& c0, Collider& c1, const btPersistentManifold* m, int first) {
  const bool swapped = c0.state().id > c1.state().id;
  Collider& a = swapped ? c1 : c0;
  Collider& b = swapped ? c0 : c1;
  runs.push_back(PairRun{PairKey(a, b), &a, &b, m, first, m ? 1 : 0, static_cast<std::uint32_t>(runs.size()), swapped});
}

void PhysicsWorld::Impl::Notify(Collider& self, Collider& other, const Event& e, bool sideA) {
  Contact& contact = sideA ? contactA : contactB;
  if (e.kind == 0) {
    const RigidBody* selfBody = self.state().body;
    RigidBody* otherBody = other.state().body;
    contact.collider = &other;
    contact.rigidBody = otherBody;
    contact.node = &other.ownerNode();
    const glm::vec3 vs = selfBody ? selfBody->state().preStepVelocity : glm::vec3(0.0f);
    const glm::vec3 vo = otherBody ? otherBody->state().preStepVelocity : glm::vec3(0.0f);
    contact.relativeVelocity = vs - vo;
    contact.points.clear();
    for (std::size_t k = e.first; k < e.last; ++k) {
      const PointEntry& pe = entries[k];
      const Collider* side0 = pe.swapped ? pe.b : pe.a;
      const bool selfIs0 = side0 == &self;
      ContactPoint cp;
      cp.point = ToGlm(selfIs0 ? pe.onSide0 : pe.onSide1);
      cp.normal = ToGlm(selfIs0 ? pe.normalOn1 : -pe.normalOn1);
      cp.separation = pe.distance;
      cp.thisCollider = &self;
      cp.otherCollider = &other;
      contact.points.push_back(cp);
    }
  }
  Node* targets[2] = {&self.node(), &self.ownerNode()};
  const int count = targets[1] == targets[0] ? 1 : 2;
  for (int t = 0; t < count; ++t) {
    Node& node = *targets[t];
    const std::size_t n = node.components().size();
    for (std::size_t k = 0; k < n && k < node.components().size(); ++k) {
      Component* comp = node.components()[k].get();
      if (!comp->IsActiveAndEnabled()) continue;
      if (e.kind == 0) comp->OnContact(contact);
      else if (e.kind == 1) comp->OnTriggerEnter(other);
      else comp->OnTriggerExit(other);
    }
  }
}

void PhysicsWorld::Impl::Dispatch() {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event e = events[i];
    Notify(*e.pair.a, *e.pair.b, e, true);
    Notify(*e.pair.b, *e.pair.a, e, false);
  }
}

void PhysicsWorld::Impl::Step(float dt) {
  Sync();  // also takes each body's velocity before the step
  dynamics.stepSimulation(dt, 0, dt);
  ++steps;
  WriteBack();
  GatherContacts();
  Dispatch();
}

}  // namespace flycar
