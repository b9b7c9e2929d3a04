/*
 * Supplies the id, type, version, timestamp, changeset, uid and user name of the element under
 * evaluation as text. Each task class gives its value per element kind through Element_Eval_Task,
 * and the metadata tasks share Meta_Eval_Task. TESSEL_STATELESS_TASK joins each task to the
 * evaluator of the same value declared in the header, and the registrations at the end enter those
 * evaluators. Every task gives the empty text when the element, its metadata or the user name is
 * absent.
 */
#include "query/element_functions/element_values.h"

#include "query/element_functions/element_task.h"
#include "query/naming.h"
#include "query/number_to_text.h"

namespace {

class Id_Eval_Task : public Element_Eval_Task<Id_Eval_Task> {
 public:
  static constexpr const char* without_element = "";

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    // An absent element gives the empty text; otherwise overload resolution on the element's type
    // picks one of the id_text functions below.
    return data.element ? id_text(*data.element) : std::string();
  }

 private:
  static std::string id_text(const Node_Skeleton& node) { return to_string(node.id.value); }
  static std::string id_text(const Way_Skeleton& way) { return to_string(way.id.value); }
  static std::string id_text(const Relation_Skeleton& relation) {
    return to_string(relation.id.value);
  }
  // Area ids are read directly, while every other kind reads the value member of its id.
  static std::string id_text(const Area_Skeleton& area) { return to_string(area.id); }
  static std::string id_text(const Derived_Structure& derived) {
    return to_string(derived.id.value);
  }
};

class Type_Eval_Task : public Element_Eval_Task<Type_Eval_Task> {
 public:
  static constexpr const char* without_element = "";

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    // The overload is chosen by the pointer's static type, not its value, so nodes, ways,
    // relations and areas name their kind even when the pointer is null.
    return type_name(data.element);
  }

 private:
  static std::string type_name(const Node_Skeleton*) { return "node"; }
  static std::string type_name(const Way_Skeleton*) { return "way"; }
  static std::string type_name(const Relation_Skeleton*) { return "relation"; }
  static std::string type_name(const Area_Skeleton*) { return "area"; }
  // Derived structures carry their own type name; a null one gives the empty text.
  static std::string type_name(const Derived_Structure* derived) {
    return derived ? derived->name : std::string();
  }
};

// Reads one field of the element's metadata; empty without metadata.
template <typename Derived>
class Meta_Eval_Task : public Element_Eval_Task<Derived> {
 public:
  // Defined here so that the metadata tasks below inherit it as Derived::without_element.
  static constexpr const char* without_element = "";

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    // field is a static template, so one definition serves whatever metadata type each kind's
    // context carries.
    return data.meta ? Derived::field(*data.meta) : std::string();
  }
};

class Version_Eval_Task : public Meta_Eval_Task<Version_Eval_Task> {
 public:
  template <typename Meta>
  static std::string field(const Meta& meta) { return to_string(meta.version); }
};

class Timestamp_Eval_Task : public Meta_Eval_Task<Timestamp_Eval_Task> {
 public:
  template <typename Meta>
  static std::string field(const Meta& meta) { return iso_string(meta.timestamp); }
};

class Changeset_Eval_Task : public Meta_Eval_Task<Changeset_Eval_Task> {
 public:
  template <typename Meta>
  static std::string field(const Meta& meta) { return to_string(meta.changeset); }
};

class Uid_Eval_Task : public Meta_Eval_Task<Uid_Eval_Task> {
 public:
  template <typename Meta>
  static std::string field(const Meta& meta) { return to_string(meta.user_id); }
};

class User_Eval_Task : public Element_Eval_Task<User_Eval_Task> {
 public:
  static constexpr const char* without_element = "";

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    // The user name arrives through the context, which Evaluator_User asks to have filled; without
    // it the text is empty.
    return data.user_name ? *data.user_name : std::string();
  }
};

}  // namespace

TESSEL_STATELESS_TASK(Evaluator_Id, Id_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Type, Type_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Version, Version_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Timestamp, Timestamp_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Changeset, Changeset_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_Uid, Uid_Eval_Task)
TESSEL_STATELESS_TASK(Evaluator_User, User_Eval_Task)

namespace {

// One registration per evaluator above, built at static initialisation.
const Element_Function_Registration<Evaluator_Id> id_fn;
const Element_Function_Registration<Evaluator_Type> type_fn;
const Element_Function_Registration<Evaluator_Version> version_fn;
const Element_Function_Registration<Evaluator_Timestamp> timestamp_fn;
const Element_Function_Registration<Evaluator_Changeset> changeset_fn;
const Element_Function_Registration<Evaluator_Uid> uid_fn;
const Element_Function_Registration<Evaluator_User> user_fn;

}  // namespace
