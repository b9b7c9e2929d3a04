#include "query/history/retro_statement.h"

#include "query/evaluator.h"
#include "query/resource_manager.h"
#include "query/sets/expression_child.h"
#include "query/statement_factory.h"
#include "storage/timestamp.h"

namespace {

const Generic_Statement_Maker<Retro_Statement> retro_maker("retro");

// The block's frame is left also when a substatement ends the request with
// an exception, so the runtime never keeps the past date afterwards.
class Pushed_Frame {
 public:
  Pushed_Frame(Resource_Manager& rman, uint64_t date) : rman_(rman) {
    rman_.push_stack_frame();
    rman_.set_desired_timestamp(date);
  }
  ~Pushed_Frame() { rman_.pop_stack_frame(); }
  Pushed_Frame(const Pushed_Frame&) = delete;
  Pushed_Frame& operator=(const Pushed_Frame&) = delete;

 private:
  Resource_Manager& rman_;
};

}  // namespace

Retro_Statement::Retro_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Statement(line_number) {
  Attributes allowed;
  eval_attributes_array(get_name(), allowed, attributes);
}

void Retro_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  if (!date_) {
    date_ = expression_child(*this, statement, Single_Return_Type_Checker(Statement::string));
    if (!date_) add_static_error("A Retro statement must have an Evaluator as first sub-statement.");
    return;
  }
  if (accept_in_block(*this, statement)) body_.push_back(statement);
}

uint64_t evaluated_date(Evaluator& date, const Statement& asking, Resource_Manager& rman) {
  // Without a text there is no date, as for a text that is none.
  std::string text;
  if (!text_without_element(date, asking, rman, text)) return 0;
  return Timestamp(text).timestamp;
}

void Retro_Statement::execute(Resource_Manager& rman) {
  if (!date_) return;
  const uint64_t date = evaluated_date(*date_, *this, rman);
  if (date == 0) return;
  {
    Pushed_Frame frame(rman, date);
    execute_all(body_, rman);
  }
  rman.health_check(*this, 0, 0);
}

std::string Retro_Statement::dump_xml(const std::string& indent) const {
  return indent + "<retro>\n" + (date_ ? date_->dump_xml(indent + "  ") : "") +
         dump_body_xml(body_, indent) + indent + "</retro>\n";
}

// Each statement of the compact language ends itself, so nothing follows
// the closing brace.
std::string Retro_Statement::dump_compact_ql(const std::string& indent) const {
  return indent + "retro(" + (date_ ? date_->dump_compact_ql("") : "") + "){" +
         dump_body_compact(body_, indent) + "}";
}

std::string Retro_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + "retro (" + (date_ ? date_->dump_pretty_ql("") : "") + ")\n" + indent + "{" +
         dump_body_pretty(body_, indent, indent + "}");
}
