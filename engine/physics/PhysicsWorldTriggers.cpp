// The trigger pairs' overlap test, which takes the place of Bullet's collision algorithm for
// pairs where either object has no contact response.
#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "engine/physics/PhysicsBackend.h"

namespace flycar {

namespace {

// Finds which child shapes of two objects overlap and records them as pairs of child indices,
// without making contact points. Handles picks the object pairs, the constructor enters the
// algorithm in a registry, and processCollision runs Test, which refills overlaps from scratch.
// Test takes the children of the smaller side through the other side's tree and passes those whose
// bounds meet to ShapesOverlap. PhysicsWorld::Impl::AddTriggerOverlaps reads overlaps after the
// step and turns the indices into colliders.
btCollisionAlgorithmConstructionInfo AlgorithmInfo(btDispatcher* dispatcher) {
  btCollisionAlgorithmConstructionInfo info;
  info.m_dispatcher1 = dispatcher;
  return info;
}

// Null gives false, so Children can read the shape of a handled object unchecked. Concave shapes
// such as triangle meshes are turned away because ShapesOverlap can't test them.
bool CompoundOrConvex(const btCollisionShape* shape) { return shape && (shape->isCompound() || shape->isConvex()); }

// Separating-axis test of two boxes (half extents h0, h1, margins included).
bool BoxesOverlap(const btVector3& h0, const btTransform& t0, const btVector3& h1, const btTransform& t1) {
  // Fifteen axes are tried: three face normals of each box and nine cross products of their edges.
  // One axis where the centre distance exceeds both projected radii proves the boxes apart. With
  // unit half extents, aligned axes and centres 2.5 apart on x, the first test compares 2.5 with
  // about 2 and returns false.
  const btMatrix3x3 r = t0.getBasis().transposeTimes(t1.getBasis());  // r[i][j] = axis i of 0 · axis j of 1
  const btVector3 t = t0.invXform(t1.getOrigin());                    // centre of 1 in the frame of 0
  // For parallel edges the cross product is near zero and the edge test compares rounding noise;
  // the small addition keeps the radii above it, so noise can't pass for a gap.
  btMatrix3x3 a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = btFabs(r[i][j]) + btScalar(1e-6);  // edges near parallel
  for (int i = 0; i < 3; ++i)
    if (btFabs(t[i]) > h0[i] + h1[0] * a[i][0] + h1[1] * a[i][1] + h1[2] * a[i][2]) return false;
  for (int j = 0; j < 3; ++j) {
    const btScalar along = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (btFabs(along) > h0[0] * a[0][j] + h0[1] * a[1][j] + h0[2] * a[2][j] + h1[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = h0[i1] * a[i2][j] + h0[i2] * a[i1][j];
      const btScalar rb = h1[j1] * a[i][j2] + h1[j2] * a[i][j1];
      if (btFabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// The children of an object's shape: a compound's, or the shape itself as child -1.
struct Children {
  // Declared before compound because members initialise in this order and compound's initialiser
  // reads shape.
  const btCollisionShape* shape;
  const btCompoundShape* compound;
  btTransform world;
  int count() const { return compound ? compound->getNumChildShapes() : 1; }
  const btCollisionShape* child(int i) const { return compound ? compound->getChildShape(i) : shape; }
  btTransform placement(int i) const { return compound ? world * compound->getChildTransform(i) : world; }
  int index(int i) const { return compound ? i : -1; }
  explicit Children(const btCollisionObject& o)
      : shape(o.getCollisionShape()),
        compound(shape->isCompound() ? static_cast<const btCompoundShape*>(shape) : nullptr),
        world(o.getWorldTransform()) {}
};

}  // namespace

TriggerOverlap::TriggerOverlap(btDispatcher* dispatcher, std::vector<TriggerOverlap*>& registry,
                               const btCollisionObject* o0, const btCollisionObject* o1)
    : btCollisionAlgorithm(AlgorithmInfo(dispatcher)), object0(o0), object1(o1), registry_(registry) {
  registry_.push_back(this);
}

// Takes the pointer out of the registry, which would otherwise dangle; the registry must therefore
// outlive the algorithm.
TriggerOverlap::~TriggerOverlap() { std::erase(registry_, this); }

void TriggerOverlap::processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*,
                                      const btDispatcherInfo&, btManifoldResult*) {
  // The wrappers are ignored: Test uses the objects stored at construction, so child0 belongs to
  // object0 whatever order the wrappers come in.
  Test();
}

bool TriggerOverlap::Handles(const btCollisionObject& o0, const btCollisionObject& o1) {
  return (!o0.hasContactResponse() || !o1.hasContactResponse()) && CompoundOrConvex(o0.getCollisionShape()) &&
         CompoundOrConvex(o1.getCollisionShape());
}

bool TriggerOverlap::ShapesOverlap(const btCollisionShape& s0, const btTransform& t0, const btCollisionShape& s1,
                                   const btTransform& t1) {
  if (s0.getShapeType() == BOX_SHAPE_PROXYTYPE && s1.getShapeType() == BOX_SHAPE_PROXYTYPE)
    return BoxesOverlap(static_cast<const btBoxShape&>(s0).getHalfExtentsWithMargin(), t0,
                        static_cast<const btBoxShape&>(s1).getHalfExtentsWithMargin(), t1);
  // A child that isn't convex, such as a compound nested in a compound, counts as not overlapping.
  if (!s0.isConvex() || !s1.isConvex()) return false;
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver depth;
  btGjkPairDetector gjk(static_cast<const btConvexShape*>(&s0), static_cast<const btConvexShape*>(&s1), &simplex,
                        &depth);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = t0;
  input.m_transformB = t1;
  btPointCollector closest;
  gjk.getClosestPoints(input, closest, nullptr);
  // Penetration gives a negative distance, so shapes that just touch at zero don't overlap here.
  return closest.m_hasResult && closest.m_distance < 0.0f;
}

void TriggerOverlap::Test() {
  overlaps.clear();
  const Children c0(*object0), c1(*object1);
  // The children of the smaller side, each against the other side's tree of children (a road
  // segment's group has hundreds).
  const bool swap = c0.count() > c1.count();
  // With 2 children in object0 and 300 in object1, swap is false and two tree walks stand in for
  // 600 pair tests.
  const Children& few = swap ? c1 : c0;
  const Children& many = swap ? c0 : c1;
  const btDbvt* tree = many.compound ? many.compound->getDynamicAabbTree() : nullptr;
  // The tree's volumes are in the compound's own frame, so a child's bounds are brought there
  // before the walk.
  const btTransform manyInverse = many.world.inverse();
  auto test = [&](const btCollisionShape& s, const btTransform& t, const btVector3& lo, const btVector3& hi, int i, int j) {
    const btCollisionShape& other = *many.child(j);
    const btTransform placement = many.placement(j);
    btVector3 otherLo, otherHi;
    other.getAabb(placement, otherLo, otherHi);
    if (!TestAabbAgainstAabb2(lo, hi, otherLo, otherHi) || !ShapesOverlap(s, t, other, placement)) return;
    // Undoes the swap, so child0 is again the child of object0.
    overlaps.push_back(swap ? ChildPair{many.index(j), few.index(i)} : ChildPair{few.index(i), many.index(j)});
  };
  for (int i = 0; i < few.count(); ++i) {
    const btCollisionShape& s = *few.child(i);
    const btTransform t = few.placement(i);
    btVector3 lo, hi;
    s.getAabb(t, lo, hi);
    // Without a tree, or with an empty one, the loop at the end tests the children one by one.
    bool walked = tree && tree->m_root;
    if (walked) {
      btVector3 localLo, localHi;
      s.getAabb(manyInverse * t, localLo, localHi);
      const btDbvtVolume volume = btDbvtVolume::FromMM(localLo, localHi);
      const btDbvtNode* stack[96];
      int top = 0;
      stack[top++] = tree->m_root;
      while (top > 0 && walked) {
        const btDbvtNode* n = stack[--top];
        if (!Intersect(n->volume, volume)) continue;
        if (n->isleaf()) {
          test(s, t, lo, hi, i, n->dataAsInt);
        } else if (top + 2 <= 96) {
          stack[top++] = n->childs[0];
          stack[top++] = n->childs[1];
        } else {
          walked = false;  // deeper than any sane tree: start this child again one by one
        }
      }
      if (walked) continue;
      // The walk that was broken off may have recorded pairs for this child already; they go
      // first, or the full loop would record them twice.
      overlaps.erase(std::remove_if(overlaps.begin(), overlaps.end(),
                                    [&](const ChildPair& p) { return (swap ? p.child1 : p.child0) == few.index(i); }),
                     overlaps.end());
    }
    for (int j = 0; j < many.count(); ++j) test(s, t, lo, hi, i, j);
  }
}

}  // namespace flycar
