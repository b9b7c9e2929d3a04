#ifndef TESSEL_QUERY_STATEMENT_H
#define TESSEL_QUERY_STATEMENT_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "query/registry.h"
#include "storage/index_types.h"

class Error_Output;
class Parsed_Query;
class Resource_Manager;
class Query_Constraint;
struct Set;
struct Diff_Set;
class Token_Node_Ptr;

// Every statement of the query language and every node of an expression.
// Statements are made only by the factory, which owns them.
class Statement {
 public:
  using Attributes = std::map<std::string, std::string>;

  // Kind of value an evaluator yields; any other value means no evaluator.
  enum Eval_Return_Type { non_evaluator = 0, string = 1, container = 2, geometry = 3 };

  // Where an expression is built: as an item of a make (0) or convert (1)
  // statement's property list, to be computed once without an element (2),
  // once per element of a set (3), or once per member of a way or relation (4).
  enum QL_Context { make_item = 0, convert_item = 1, once = 2, elem_eval = 3, member_eval = 4 };

  class Factory;

  class Statement_Maker {
   public:
    virtual Statement* create_statement(int line_number, const Attributes& attributes,
                                        Parsed_Query& global_settings) = 0;
    virtual ~Statement_Maker() = default;
  };

  class Criterion_Maker {
   public:
    virtual bool can_standalone(const std::string& type) = 0;
    virtual Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                                        const std::string& into, Factory& stmt_factory,
                                        Parsed_Query& global_settings,
                                        Error_Output* error_output) = 0;
    virtual ~Criterion_Maker() = default;
  };

  class Evaluator_Maker {
   public:
    virtual Statement* create_evaluator(const Token_Node_Ptr& tree_it, QL_Context tree_context,
                                        Factory& stmt_factory, Parsed_Query& global_settings,
                                        Error_Output* error_output) = 0;
    virtual ~Evaluator_Maker() = default;
  };

  class Return_Type_Checker {
   public:
    virtual bool eval_required() const = 0;
    virtual bool matches(Eval_Return_Type type) const = 0;
    virtual std::string expectation() const = 0;
    virtual ~Return_Type_Checker() = default;
  };

  class Single_Return_Type_Checker : public Return_Type_Checker {
   public:
    explicit Single_Return_Type_Checker(Eval_Return_Type type) : type_(type) {}
    bool eval_required() const override { return true; }
    bool matches(Eval_Return_Type type) const override { return type == type_; }
    std::string expectation() const override { return eval_to_string(type_); }

   private:
    Eval_Return_Type type_;
  };

  // The for statement's key: a text or a list of texts.
  class For_Stmt_Return_Type_Checker : public Return_Type_Checker {
   public:
    bool eval_required() const override { return true; }
    bool matches(Eval_Return_Type type) const override {
      return type == string || type == container;
    }
    std::string expectation() const override {
      return eval_to_string(string) + " or " + eval_to_string(container);
    }
  };

  Statement(int line_number) : line_number_(line_number) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  virtual void add_statement(Statement* statement, std::string text);
  virtual void add_final_text(std::string text);
  virtual std::string get_name() const = 0;
  virtual std::string get_result_name() const = 0;
  virtual void execute(Resource_Manager& rman) = 0;
  virtual Query_Constraint* get_query_constraint() { return nullptr; }
  virtual ~Statement() = default;

  // Every statement prints itself back in each notation; none can forget
  // one and print nothing. Inside a query the compact form is the default.
  virtual std::string dump_xml(const std::string& indent) const = 0;
  virtual std::string dump_compact_ql(const std::string& indent) const = 0;
  virtual std::string dump_pretty_ql(const std::string& indent) const = 0;
  virtual std::string dump_ql_in_query(const std::string& indent) const;

  int get_line_number() const { return line_number_; }
  uint32_t get_progress() const { return progress_; }
  void set_progress(uint32_t progress) { progress_ = progress; }

  void eval_attributes_array(const std::string& element, Attributes& allowed,
                             const Attributes& given);
  void assure_no_text(const std::string& text, const std::string& element);
  void substatement_error(const std::string& parent, Statement* child);

  void add_static_error(const std::string& error);
  void add_static_remark(const std::string& remark);
  void runtime_error(const std::string& error) const;
  void runtime_remark(const std::string& remark) const;

  static std::string eval_to_string(Eval_Return_Type type);

  // The process-wide registries; makers enter themselves before main runs.
  static Unique_Registry<Statement_Maker>& maker_by_name();
  static Unique_Registry<Criterion_Maker>& maker_by_ql_criterion();
  static std::map<std::string, std::vector<Evaluator_Maker*>>& maker_by_token();
  static std::map<std::string, std::vector<Evaluator_Maker*>>& maker_by_func_name();

  // Installed once by the program before any request text is parsed.
  static Error_Output* error_output;

 private:
  int line_number_;
  uint32_t progress_ = 0;
};

// Base of every statement that writes its result into a named set.
class Output_Statement : public Statement {
 public:
  explicit Output_Statement(int line_number) : Statement(line_number) {}

  std::string get_result_name() const override { return output_; }

  std::string dump_xml_result_name() const;
  std::string dump_ql_result_name() const;

  // Hands the result to the runtime under the result name; the caller's set
  // is empty afterwards.
  void transfer_output(Resource_Manager& rman, Set& into) const;
  void transfer_output(Resource_Manager& rman, Diff_Set& into) const;

 protected:
  void set_output(std::string output) { output_ = std::move(output); }

 private:
  std::string output_ = "_";
};

// What a query clause hands to the query statement. A clause overrides the
// answers it can give; the others stay "nothing to contribute".
class Query_Constraint {
 public:
  using Ranges32 = std::set<std::pair<Uint32_Index, Uint32_Index>>;
  using Ranges31 = std::set<std::pair<Uint31_Index, Uint31_Index>>;

  virtual int delivers_data(Resource_Manager& rman) = 0;

  virtual bool collect_nodes(Resource_Manager&, Set&, const std::vector<Uint64>&, bool) {
    return false;
  }
  virtual bool collect(Resource_Manager&, Set&, int, const std::vector<Uint32_Index>&, bool) {
    return false;
  }
  virtual bool collect(Resource_Manager&, Set&) { return false; }
  virtual bool get_ranges(Resource_Manager&, Ranges31&) { return false; }
  virtual bool get_way_ranges(Resource_Manager& rman, Ranges31& ranges) {
    return get_ranges(rman, ranges);
  }
  virtual bool get_relation_ranges(Resource_Manager& rman, Ranges31& ranges) {
    return get_ranges(rman, ranges);
  }
  virtual bool get_ranges(Resource_Manager&, Ranges32&) { return false; }
  virtual bool get_node_ids(Resource_Manager&, std::vector<Uint64>&) { return false; }
  virtual bool get_way_ids(Resource_Manager&, std::vector<Uint32_Index>&) { return false; }
  virtual bool get_relation_ids(Resource_Manager&, std::vector<Uint32_Index>&) { return false; }
  virtual bool get_area_ids(Resource_Manager&, std::vector<Uint32_Index>&) { return false; }
  virtual bool get_data(const Statement&, Resource_Manager&, Set&, const Ranges32&,
                        const std::vector<Uint64>&, bool) {
    return false;
  }
  virtual bool get_data(const Statement&, Resource_Manager&, Set&, const Ranges31&, int,
                        const std::vector<Uint32_Index>&, bool) {
    return false;
  }
  virtual void filter(Resource_Manager&, Set&) {}
  virtual void filter(const Statement&, Resource_Manager&, Set&) {}
  virtual ~Query_Constraint() = default;
};

#endif
