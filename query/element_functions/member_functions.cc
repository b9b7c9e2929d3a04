/*
 * Evaluates, for one member position of a way or relation, the values that per_member and
 * per_vertex hand down: the 1-based position, the referenced id, the member type, the role name
 * and a way's vertex angle. Member_Eval_Task checks the element and the position once, and
 * forwards only valid positions to the derived task's reference overloads. The angle task needs
 * geometry and does its own checks. The registrations at the end hook each evaluator into the
 * function tables during static initialization.
 */
#include "query/element_functions/member_functions.h"

#include <map>

#include "query/element_functions/vertex_angle.h"
#include "query/naming.h"
#include "query/number_to_text.h"

namespace {

// A task that has a value only at a member position: Derived gives
// `of_way(way, pos)` and `of_relation(relation, pos)`, called with a
// position inside the member list. Everything else is the empty text.
template <typename Derived>
class Member_Eval_Task : public Eval_Task {
 public:
  using Eval_Task::eval;
  // Outside an element there is no member, so the value is empty.
  std::string eval(const std::string*) const override { return ""; }
  std::string eval(unsigned int pos, const Element_With_Context<Way_Skeleton>& data,
                   const std::string*) const override {
    return of_way(data.element, pos);
  }
  std::string eval(unsigned int pos, const Element_With_Context<Attic<Way_Skeleton>>& data,
                   const std::string*) const override {
    return of_way(data.element, pos);
  }
  std::string eval(unsigned int pos, const Element_With_Context<Relation_Skeleton>& data,
                   const std::string*) const override {
    return of_relation(data.element, pos);
  }
  std::string eval(unsigned int pos, const Element_With_Context<Attic<Relation_Skeleton>>& data,
                   const std::string*) const override {
    return of_relation(data.element, pos);
  }

 private:
  std::string of_way(const Way_Skeleton* way, unsigned int pos) const {
    // A null element or a position past the node list gives the empty text, so Derived's overloads
    // may index without checking. Derived's reference overloads hide these pointer ones by name,
    // so self().of_way reaches Derived's and does not recurse.
    return way && pos < way->nds.size() ? self().of_way(*way, pos) : std::string();
  }
  std::string of_relation(const Relation_Skeleton* relation, unsigned int pos) const {
    // Same rule for relations: pos must be below the member count, so pos equal to the size
    // already gives the empty text.
    return relation && pos < relation->members.size() ? self().of_relation(*relation, pos)
                                                      : std::string();
  }
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

class Pos_Eval_Task : public Member_Eval_Task<Pos_Eval_Task> {
 public:
  // Positions are zero-based inside and shown one-based, so position 0 gives "1".
  std::string of_way(const Way_Skeleton&, unsigned int pos) const { return to_string(pos + 1); }
  std::string of_relation(const Relation_Skeleton&, unsigned int pos) const {
    return to_string(pos + 1);
  }
};

class Ref_Eval_Task : public Member_Eval_Task<Ref_Eval_Task> {
 public:
  std::string of_way(const Way_Skeleton& way, unsigned int pos) const {
    // A way's members are its nodes, so the reference is the node id at that position.
    return to_string(way.nds[pos].value);
  }
  std::string of_relation(const Relation_Skeleton& relation, unsigned int pos) const {
    return to_string(relation.members[pos].ref.value);
  }
};

class Membertype_Eval_Task : public Member_Eval_Task<Membertype_Eval_Task> {
 public:
  // Every member of a way is a node.
  std::string of_way(const Way_Skeleton&, unsigned int) const { return "node"; }
  std::string of_relation(const Relation_Skeleton& relation, unsigned int pos) const {
    return member_type_name(relation.members[pos].type);
  }
};

// A role id missing from the table shows as the XML output shows it.
class Role_Eval_Task : public Member_Eval_Task<Role_Eval_Task> {
 public:
  explicit Role_Eval_Task(const std::map<uint32_t, std::string>* roles) : roles_(roles) {}
  std::string of_way(const Way_Skeleton&, unsigned int) const { return ""; }
  std::string of_relation(const Relation_Skeleton& relation, unsigned int pos) const {
    // Without a role table from the context, no role can be named.
    if (!roles_)
      return "";
    auto it = roles_->find(relation.members[pos].role);
    return it == roles_->end() ? "???" : it->second;
  }

 private:
  const std::map<uint32_t, std::string>* roles_;
};

// The angle is the way's; a relation member has none.
class Angle_Eval_Task : public Eval_Task {
 public:
  using Eval_Task::eval;
  std::string eval(const std::string*) const override { return ""; }
  std::string eval(unsigned int pos, const Element_With_Context<Way_Skeleton>& data,
                   const std::string*) const override {
    return angle(data, pos);
  }
  std::string eval(unsigned int pos, const Element_With_Context<Attic<Way_Skeleton>>& data,
                   const std::string*) const override {
    return angle(data, pos);
  }

 private:
  template <typename Kind>
  std::string angle(const Element_With_Context<Kind>& data, unsigned int pos) const {
    // Both the way and its geometry must be present; a way without geometry has no angle.
    if (!data.geometry || !data.element)
      return "";
    const std::vector<Uint64>& nds = data.element->nds;
    // The last position has no following segment unless the way closes. For an open way of four
    // nodes, pos 3 gives 3 + 1 >= 4 and no angle; for a closed one the front and back ids agree
    // and the angle is still asked for.
    if (pos + 1 >= nds.size() && !(nds.size() > 0 && nds.front() == nds.back()))
      return "";
    return vertices_.angle_text(data.element->id.value, *data.geometry, pos);
  }

  // Mutable so the const eval overloads can keep state in it between calls.
  mutable Way_Vertices vertices_;
};

// Each object registers its evaluator during static initialization.
const Member_Function_Registration<Evaluator_Pos> pos_fn;
const Member_Function_Registration<Evaluator_Ref> ref_fn;
const Member_Function_Registration<Evaluator_Membertype> mtype_fn;
const Member_Function_Registration<Evaluator_Role> role_fn;
const Member_Function_Registration<Evaluator_Angle> angle_fn;

}  // namespace

// These four tasks need nothing from the prepare context; role is written out below because its
// task needs the role table.
TESSEL_STATELESS_TASK(Evaluator_Pos, Pos_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Ref, Ref_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Membertype, Membertype_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Angle, Angle_Eval_Task)

std::unique_ptr<Eval_Task> Evaluator_Role::get_string_task(Prepare_Task_Context& context,
                                                           const std::string*) {
  // The pointer from the context is kept as is; the task gives empty roles where it is null.
  return std::make_unique<Role_Eval_Task>(context.get_role_names());
}
