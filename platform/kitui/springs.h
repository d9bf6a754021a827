// The spring layout: each item of a host (a dialog or a container) is an object with four edges and
// eight connections.
//
// Edges: 0 left, 2 right, 4 bottom, 6 top. Connections: 0 from a target edge to the object's left edge;
// 1 and 2 its width (left to right, right to left); 3 from its right edge to a target edge; 4 from a
// target edge to its bottom edge; 5 and 6 its height (bottom to top, top to bottom); 7 from its top edge
// to a target edge. A target is another object's edge or the host's own edge. A connection has a natural
// base (its length as loaded; 0, the edges meeting, once attached anew) or a fixed base, and may stretch.
//
// Solving an axis: along each chain of connections from one host edge to the other the bases add up to
// the host's size; the difference goes to the stretching connections of the chain in proportion to their
// bases (in equal parts when those bases are all 0). A chain without a stretching connection keeps its
// lengths.
#pragma once

#include "platform/kitui/geometry.h"

#include <vector>

namespace kitui {

inline constexpr int kEdgeLeft = 0, kEdgeRight = 2, kEdgeBottom = 4, kEdgeTop = 6;
inline constexpr int kNoObject = -1; // a connection's target: the host itself

struct Connection {
    int target = kNoObject; // the index of the target object, or the host
    int edge = 0;           // the target's edge
    int naturalBase = 0;
    bool fixed = false;
    int fixedBase = 0;
    bool stretches = false;
    int Base() const { return fixed ? fixedBase : naturalBase; }
};

struct SpringObject {
    Connection connections[8];
};

class SpringDomain;

// A compiled layout: the host's objects in the order of its items.
class SpringSolution {
  public:
    SpringSolution() = default;
    // The objects of items placed at the rectangles (kit coordinates inside a host of that size), each
    // connected to the host's edges: the left and top gaps and the sizes keep their lengths, the right
    // and bottom gaps stretch, so the item stays at the host's upper left.
    static SpringSolution FromRects(const std::vector<Rect> &rects, int hostWidth, int hostHeight);

    int Count() const { return static_cast<int>(objects_.size()); }
    const SpringObject &Object(int index) const { return objects_.at(static_cast<std::size_t>(index)); }
    // The items' rectangles in a host of the size.
    std::vector<Rect> Solve(int hostWidth, int hostHeight) const;
    // The editable form.
    SpringDomain Edit() const;
    // The host's size the items were placed for (FromRects, AddObject): where every connection has
    // its base. 0, 0 for none.
    Point DesignSize() const { return design_; }

  private:
    friend class SpringDomain;
    std::vector<SpringObject> objects_;
    Point design_;
};

// The editable form of a solution; Compile checks it and gives the solution back.
class SpringDomain {
  public:
    int Count() const { return static_cast<int>(objects_.size()); }
    // The object at the index of the host's item list (null out of range).
    SpringObject *Object(int index);
    // Attaches the connection of the object to the target object's edge (kNoObject: the host's); its
    // natural base becomes 0.
    // (The layout loader passes the length the connection has as loaded.)
    void Attach(int object, int connection, int target, int edge, int naturalBase = 0);
    void SetFixedBase(int object, int connection, int base);
    void UseNaturalBase(int object, int connection);
    void SetStretches(int object, int connection, bool stretches);
    // The base of a connection as it stands.
    int Base(int object, int connection) const;
    // Adds an object (a new item of the host), connected as FromRects connects it.
    void AddObject(const Rect &rect, int hostWidth, int hostHeight);
    // ArgumentError for an index, edge or connection out of range, an edge of the other axis, or a
    // chain that runs in a circle.
    SpringSolution Compile() const;

  private:
    friend class SpringSolution;
    Connection &At(int object, int connection);
    std::vector<SpringObject> objects_;
    Point design_;
};

} // namespace kitui
