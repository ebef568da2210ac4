#pragma once
// Base of the mirrored host entities (definitions and instances). Entities
// are always owned by shared pointers in the registry, so a placement record
// can keep a weak reference to its definition through shared_from_this.
#include <memory>

namespace Vorlux {

class Entity : public std::enable_shared_from_this<Entity> {
 public:
  enum Type : int { kDefinition = 1, kInstance = 2 };

  Entity(int id, int type) : id(id), type(type) {}

  bool IsDefinition() const { return type == kDefinition; }
  bool IsInstance() const { return type == kInstance; }

  // Drops the definition or instance registered under `id` from the entity
  // registry (a definition stays in the definition registry) and takes the
  // id off the model's top-level list once. False when `id` names neither.
  static bool Delete(int id);

  int id;    // host entity id; -2 for the root definition
  int type;  // 1 definition, 2 instance

 protected:
  // Not virtual: an entity is destroyed only by the shared pointer that
  // made it (make_shared, allocate_shared), which knows its type, and a
  // table pointer in each of a model's millions of instances is 8 bytes
  // each for nothing. Protected, so that nothing deletes one as an Entity.
  ~Entity() = default;
};

}  // namespace Vorlux
