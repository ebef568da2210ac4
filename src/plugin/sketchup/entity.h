#pragma once
// Base of the mirrored host entities (definitions and instances). Entities
// are always owned by shared pointers in the registry, so a placement record
// can keep a weak reference to its definition through shared_from_this.
#include <ruby.h>

#include <memory>

namespace Vorlux {

class Entity : public std::enable_shared_from_this<Entity> {
 public:
  enum Type : int { kDefinition = 1, kInstance = 2 };

  Entity(int id, int type) : id(id), type(type) {}
  virtual ~Entity() = default;

  bool IsDefinition() const { return type == kDefinition; }
  bool IsInstance() const { return type == kInstance; }

  // Registers the singleton methods of the Ruby class ExtEntity
  // (`present?`, `delete`) on `klass`.
  static void InitExt(VALUE klass);

  int id;    // host entity id; -2 for the root definition
  int type;  // 1 definition, 2 instance
};

}  // namespace Vorlux
