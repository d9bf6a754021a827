/*
 * Places rectangles in a host of varying size by treating gaps and sizes as springs, some rigid
 * and some stretching. A SpringSolution is solved for a host size, one axis at a time and each
 * without regard to the other; Edit copies it into a SpringDomain, whose connections can be
 * changed, and Compile checks that domain and turns it back into a solution. The solver relies on
 * these checks: targets must exist and gap chains must end at the host. FromRects needs no check,
 * since its connections all reach the host directly.
 */
#include "platform/kitui/springs.h"

#include "platform/kit/exceptions.h"

#include <cmath>
#include <string>

namespace kitui {

namespace {

// One axis of the layout: the low and high gap connections, the two size connections and the edges.
struct Axis {
    // The first four are indices into an object's connections; the edges are the values a gap on
    // this axis may reach. Vertically the low edge is the bottom, so positions grow upward.
    int lowGap, size1, size2, highGap;
    int lowEdge, highEdge;
};
constexpr Axis kHorizontal{0, 1, 2, 3, kEdgeLeft, kEdgeRight};
constexpr Axis kVertical{4, 5, 6, 7, kEdgeBottom, kEdgeTop};

const Axis &AxisOf(int connection) { return connection < 4 ? kHorizontal : kVertical; }

// The size of an object along the axis is one length, whichever of its two connections says it.
const Connection &SizeConnection(const SpringObject &o, const Axis &a) {
    const Connection &c1 = o.connections[a.size1], &c2 = o.connections[a.size2];
    // The first connection speaks for the size unless only the second is fixed; when both are
    // fixed the first wins.
    if (c1.fixed || !c2.fixed)
        return c1;
    return c2;
}
bool SizeStretches(const SpringObject &o, const Axis &a) {
    return o.connections[a.size1].stretches || o.connections[a.size2].stretches;
}

struct Segment {
    int base;
    bool stretches;
};

// Places the objects along one axis. It keeps references to the objects and the axis, which must
// outlive it, and Low and High mean something only after Solve.
class AxisSolver {
  public:
    AxisSolver(const std::vector<SpringObject> &objects, const Axis &axis, int hostSize)
        : objects_(objects), axis_(axis), hostSize_(hostSize), low_(objects.size()), high_(objects.size()),
          state_(objects.size(), 0) {}

    void Solve() {
        for (std::size_t i = 0; i < objects_.size(); ++i)
            Resolve(static_cast<int>(i));
    }
    int Low(int i) const { return low_[static_cast<std::size_t>(i)]; }
    int High(int i) const { return high_[static_cast<std::size_t>(i)]; }

  private:
    double EdgePosition(int object, int edge) {
        if (object == kNoObject)
            return edge == axis_.lowEdge ? 0 : hostSize_;
        // The target must be placed before its edge is read, so placing one object first places
        // those its low gaps lead down to, whatever their order in the list.
        Resolve(object);
        return edge == axis_.lowEdge ? low_[static_cast<std::size_t>(object)]
                                     : high_[static_cast<std::size_t>(object)];
    }

    // The length of a high gap from object `from`. When the object above describes the same gap
    // from its side (its low gap reaches back to this object's high edge) and fixes it, its base
    // holds: moving that connection moves the boundary between the two.
    int GapBase(const Connection &up, int from) const {
        if (up.fixed || up.target == kNoObject || up.edge != axis_.lowEdge)
            return up.Base();
        // Example: A's high gap reaches B's low edge with an unfixed base of 10, and B's low gap
        // is fixed at 25 back to A's high edge; the gap counts as 25.
        const Connection &back = objects_[static_cast<std::size_t>(up.target)].connections[axis_.lowGap];
        if (back.fixed && back.target == from && back.edge == axis_.highEdge)
            return back.Base();
        return up.Base();
    }

    // Finds the start from the low gap, collects the lengths from there up to a known end, and
    // shares out the surplus or shortage among the stretching ones. Only this object's two edges
    // are stored; the objects above it are placed by their own calls.
    void Resolve(int i) {
        auto index = static_cast<std::size_t>(i);
        if (state_[index] != 0)
            return;
        state_[index] = 1;
        const SpringObject &o = objects_[index];
        const Connection &lowGap = o.connections[axis_.lowGap];
        double start = EdgePosition(lowGap.target, lowGap.edge);

        // The chain upward from this object to the host's far edge or to an edge already placed.
        std::vector<Segment> chain{{lowGap.Base(), lowGap.stretches},
                                   {SizeConnection(o, axis_).Base(), SizeStretches(o, axis_)}};
        const Connection *up = &o.connections[axis_.highGap];
        int from = i;
        double end = hostSize_;
        for (std::size_t steps = 0; steps <= objects_.size() * 2; ++steps) {
            chain.push_back({GapBase(*up, from), up->stretches});
            if (up->target == kNoObject) {
                end = up->edge == axis_.lowEdge ? 0 : hostSize_;
                break;
            }
            auto t = static_cast<std::size_t>(up->target);
            // Only a placed object can end the chain. One still being placed, such as an object
            // above whose low gap led here, has no edges yet, so the chain runs on through it.
            if (state_[t] == 2) {
                end = up->edge == axis_.lowEdge ? low_[t] : high_[t];
                break;
            }
            const SpringObject &next = objects_[t];
            // A gap to the next object's low edge has that object's size still ahead of it; a gap
            // to its high edge has already passed the size, which must not be counted.
            if (up->edge == axis_.lowEdge)
                chain.push_back({SizeConnection(next, axis_).Base(), SizeStretches(next, axis_)});
            from = up->target;
            up = &next.connections[axis_.highGap];
        }

        double natural = 0, stretchBase = 0;
        int stretching = 0;
        for (auto &s : chain) {
            natural += s.base;
            if (s.stretches) {
                stretchBase += s.base;
                ++stretching;
            }
        }
        double difference = end - start - natural;
        auto length = [&](const Segment &s) -> double {
            // With nothing to stretch the difference is dropped and the lengths keep their bases,
            // even if they do not fill the host.
            if (!s.stretches || stretching == 0)
                return s.base;
            if (stretchBase != 0)
                return s.base + difference * s.base / stretchBase;
            // Bases that add up to zero give no proportion, so each stretching part gets an equal
            // share.
            return s.base + difference / stretching;
        };
        double low = start + length(chain[0]);
        double high = low + length(chain[1]);
        low_[index] = static_cast<int>(std::lround(low));
        // A shortage can make the size negative; the object then collapses to zero width or height
        // at its low edge.
        high_[index] = std::max(low_[index], static_cast<int>(std::lround(high)));
        state_[index] = 2;
    }

    const std::vector<SpringObject> &objects_;
    const Axis &axis_;
    int hostSize_;
    std::vector<int> low_, high_;
    std::vector<int> state_; // 0 not placed, 1 being placed, 2 placed
};

// Ties a rectangle to the host on all sides. Only the right and bottom gaps stretch, so by default
// the object keeps its size and its distance from the top left: x 10 and width 50 in a host of 200
// give a right gap of 140, which takes up any growth.
SpringObject ObjectAt(const Rect &r, int hostWidth, int hostHeight) {
    SpringObject o;
    auto set = [&](int c, int edge, int base, bool stretches) {
        o.connections[c].target = kNoObject;
        o.connections[c].edge = edge;
        o.connections[c].naturalBase = base;
        o.connections[c].stretches = stretches;
    };
    set(0, kEdgeLeft, r.x, false);
    set(1, kEdgeRight, r.width, false);
    set(2, kEdgeLeft, r.width, false);
    set(3, kEdgeRight, hostWidth - r.Right(), true);
    set(4, kEdgeBottom, r.y, true);
    set(5, kEdgeTop, r.height, false);
    set(6, kEdgeBottom, r.height, false);
    set(7, kEdgeTop, hostHeight - r.Top(), false);
    return o;
}

} // namespace

SpringSolution SpringSolution::FromRects(const std::vector<Rect> &rects, int hostWidth, int hostHeight) {
    SpringSolution s;
    for (auto &r : rects)
        s.objects_.push_back(ObjectAt(r, hostWidth, hostHeight));
    s.design_ = {hostWidth, hostHeight};
    return s;
}

// The rectangles come back in the order of the objects. Nothing is kept between calls, so one
// solution can be solved for many host sizes.
std::vector<Rect> SpringSolution::Solve(int hostWidth, int hostHeight) const {
    AxisSolver h(objects_, kHorizontal, hostWidth), v(objects_, kVertical, hostHeight);
    h.Solve();
    v.Solve();
    std::vector<Rect> rects;
    for (int i = 0; i < Count(); ++i)
        rects.push_back({h.Low(i), v.Low(i), h.High(i) - h.Low(i), v.High(i) - v.Low(i)});
    return rects;
}

SpringDomain SpringSolution::Edit() const {
    SpringDomain d;
    d.objects_ = objects_;
    d.design_ = design_;
    return d;
}

// The pointer holds only until AddObject, which may move the objects in memory.
SpringObject *SpringDomain::Object(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    return &objects_[static_cast<std::size_t>(index)];
}

Connection &SpringDomain::At(int object, int connection) {
    if (object < 0 || object >= Count() || connection < 0 || connection > 7)
        throw kit::BadArgumentError("spring connection " + std::to_string(connection) + " of object " +
                                    std::to_string(object) + " does not exist");
    return objects_[static_cast<std::size_t>(object)].connections[connection];
}

// Checks before it stores, so a refused call leaves the connection as it was. A fixed base set
// earlier stays fixed. Targets that point back at the object or form a circle pass here and are
// refused by Compile.
void SpringDomain::Attach(int object, int connection, int target, int edge, int naturalBase) {
    Connection &c = At(object, connection);
    const Axis &a = AxisOf(connection);
    if ((edge != a.lowEdge && edge != a.highEdge) || target < kNoObject || target >= Count())
        throw kit::BadArgumentError("spring connection " + std::to_string(connection) + " cannot reach edge " +
                                    std::to_string(edge) + " of object " + std::to_string(target));
    c.target = target;
    c.edge = edge;
    c.naturalBase = naturalBase;
}

void SpringDomain::SetFixedBase(int object, int connection, int base) {
    Connection &c = At(object, connection);
    c.fixed = true;
    c.fixedBase = base;
}

// Only the flag is cleared; the stretching and the target stay.
void SpringDomain::UseNaturalBase(int object, int connection) { At(object, connection).fixed = false; }

void SpringDomain::SetStretches(int object, int connection, bool stretches) {
    At(object, connection).stretches = stretches;
}

int SpringDomain::Base(int object, int connection) const {
    // The cast only reaches the range check in At, which changes nothing.
    return const_cast<SpringDomain *>(this)->At(object, connection).Base();
}

// The host size given here also becomes the design size of the whole domain, replacing the earlier
// one.
void SpringDomain::AddObject(const Rect &rect, int hostWidth, int hostHeight) {
    objects_.push_back(ObjectAt(rect, hostWidth, hostHeight));
    design_ = {hostWidth, hostHeight};
}

SpringSolution SpringDomain::Compile() const {
    // Every gap connection reaches an edge of its own axis, and no chain runs in a circle: following
    // the low gaps downward, or the high gaps upward, from any object ends at the host.
    for (int i = 0; i < Count(); ++i)
        for (int c : {0, 3, 4, 7}) {
            const Connection &k = objects_[static_cast<std::size_t>(i)].connections[c];
            const Axis &a = AxisOf(c);
            if ((k.edge != a.lowEdge && k.edge != a.highEdge) || k.target < kNoObject || k.target >= Count() ||
                k.target == i)
                throw kit::BadArgumentError("spring connection " + std::to_string(c) + " of object " +
                                            std::to_string(i) + " has no usable target");
        }
    // Must follow the loop above: the walk uses each target as an index without checking it.
    for (int c : {0, 3, 4, 7})
        for (int i = 0; i < Count(); ++i) {
            int at = i;
            for (int steps = 0; at != kNoObject; ++steps) {
                // A chain without a circle meets each object at most once, so with 3 objects it
                // reaches the host after 3 steps at the latest; step 4 proves a circle.
                if (steps > Count())
                    throw kit::BadArgumentError("spring connections " + std::to_string(c) +
                                                " run in a circle through object " + std::to_string(i));
                at = objects_[static_cast<std::size_t>(at)].connections[c].target;
            }
        }
    SpringSolution s;
    s.objects_ = objects_;
    s.design_ = design_;
    return s;
}

} // namespace kitui
