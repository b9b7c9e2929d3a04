/*
 * Implements the binary operators as chains: parsing gathers a left-nested run of one operator
 * into a single evaluator whose first two operands are substatements and whose later ones sit in
 * further_. At evaluation, get_string_task makes one task per operand, and Chain_Eval_Task folds
 * them from left to right through combine while holding their sizes against the request's
 * Value_Watch. Printing walks the same operands in loops, nesting XML elements and writing the
 * compact form flat. Each operator's process reads both operand texts as integers, else numbers,
 * else texts, and computes the result text.
 */
#include "query/evaluators/pair_operators.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "query/error_output.h"
#include "query/evaluators/expression_dump.h"
#include "query/evaluators/operator_maker.h"
#include "query/number_to_text.h"
#include "query/value_rules.h"

namespace {

// The two operands read by the first rule that fits both: integers, else
// numbers, else texts.
struct Operands {
  enum Kind { integers, numbers, texts };

  // Integers are tried first so that whole numbers keep exact 64-bit arithmetic; both texts must
  // pass the same rule, so "3" with "x" falls through to texts.
  Operands(const std::string& lhs, const std::string& rhs) {
    if (read_integer(lhs, lhs_integer) && read_integer(rhs, rhs_integer))
      kind = integers;
    else if (read_number(lhs, lhs_number) && read_number(rhs, rhs_number))
      kind = numbers;
    else
      kind = texts;
  }

  // Always set by the constructor; only the pair of fields named by kind is meaningful afterwards.
  Kind kind;
  int64_t lhs_integer = 0;
  int64_t rhs_integer = 0;
  double lhs_number = 0;
  double rhs_number = 0;
};

// Integer arithmetic wraps around in two's complement; unsigned arithmetic
// does so without signed overflow.
int64_t wrapped(uint64_t value) { return static_cast<int64_t>(value); }

std::string integer_text(int64_t value) { return to_string(static_cast<long long>(value)); }

// Applies one comparison to whichever pair Operands read; in the text case the sign from
// std::string::compare is compared with 0. So "10" > "9" holds as integers, while "10x" and "9x"
// compare byte by byte and "10x" < "9x".
template <typename Compare>
std::string compared(const std::string& lhs, const std::string& rhs, Compare compare) {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers: return truth_text(compare(operands.lhs_integer, operands.rhs_integer));
    case Operands::numbers: return truth_text(compare(operands.lhs_number, operands.rhs_number));
    default: return truth_text(compare(lhs.compare(rhs), 0));
  }
}

// Built during static initialisation, each registration adds the class's XML element maker and,
// under its token, its compact-language maker, which only takes nodes that have both operands.
const Operator_Registration<Evaluator_And> and_registration;
const Operator_Registration<Evaluator_Or> or_registration;
const Operator_Registration<Evaluator_Equal> equal_registration;
const Operator_Registration<Evaluator_Not_Equal> not_equal_registration;
const Operator_Registration<Evaluator_Less> less_registration;
const Operator_Registration<Evaluator_Less_Equal> less_equal_registration;
const Operator_Registration<Evaluator_Greater> greater_registration;
const Operator_Registration<Evaluator_Greater_Equal> greater_equal_registration;
const Operator_Registration<Evaluator_Plus> plus_registration;
const Operator_Registration<Evaluator_Minus> minus_registration;
const Operator_Registration<Evaluator_Times> times_registration;
const Operator_Registration<Evaluator_Divided> divided_registration;

// XML requests nest elements no deeper than this.
constexpr std::size_t deepest_xml_nesting = 1024;

// Evaluates the operands from left to right, folding each into the value so
// far.
// The value so far and the operand being combined with it are held against
// the memory limit while the next operand is evaluated and combined.
class Chain_Eval_Task : public Uniform_Eval_Task<Chain_Eval_Task> {
 public:
  // The task keeps references to the operator and to the request's watch, so both must outlive it;
  // an operand entry is null where the first or second operand was not built.
  Chain_Eval_Task(std::vector<std::unique_ptr<Eval_Task>> operands,
                  const Evaluator_Pair_Operator& chain, const Value_Watch& watch)
      : operands_(std::move(operands)), chain_(chain), watch_(watch) {}

  // Evaluation turns one operand task into its text; a null task counts as the empty text. For
  // "1+2+3" read as integers the value goes "1", then "3", then "6".
  template <typename Evaluation>
  std::string evaluate(Evaluation&& evaluation) const {
    std::string value = operands_[0] ? evaluation(*operands_[0]) : std::string();
    Held_Value held(watch_, value.size());
    for (std::size_t i = 1; i < operands_.size(); ++i) {
      const std::string operand = operands_[i] ? evaluation(*operands_[i]) : std::string();
      const Held_Value held_operand(watch_, operand.size());
      // The value so far and the operand both stay held while combine builds the next value;
      // recount then charges the new value's size in place of the old one, and held_operand covers
      // only this iteration.
      value = chain_.combine(value, operand, watch_);
      held.recount(value.size());
    }
    return value;
  }

 private:
  std::vector<std::unique_ptr<Eval_Task>> operands_;
  const Evaluator_Pair_Operator& chain_;
  const Value_Watch& watch_;
};

}  // namespace

void Evaluator_Pair_Operator::add_substatements(Statement* result, const std::string& token,
                                                const Token_Node_Ptr& tree_it,
                                                QL_Context context, Statement::Factory& factory,
                                                Error_Output* error_output) {
  if (!result)
    return;
  // The links of the chain from the last one down to the first.
  std::vector<Token_Node_Ptr> links{tree_it};
  // A left child joins the chain while continues_chain accepts it together with its parent; for
  // "a+b+c+d" links ends as the nodes of "…+d", "…+c" and "a+b".
  while (continues_chain(*links.back(), *links.back().lhs()))
    links.push_back(links.back().lhs());

  // The makers pass an object of a class derived from this one, and further_ is reached through
  // this cast.
  auto* chain = static_cast<Evaluator_Pair_Operator*>(result);
  const Single_Return_Type_Checker text(string);
  // An operand that is not made is reported only when error_output is given, and leaves a gap: a
  // missing first or second operand is simply not added, and a missing later one is not pushed, so
  // further_ gets shorter. A made statement that is no Evaluator goes to substatement_error.
  auto build = [&](const Token_Node_Ptr& operand, const Token_Node_Ptr& link, const char* side,
                   bool further) {
    Statement* made = factory.create_evaluator(operand, context, text);
    if (!made) {
      if (error_output)
        error_output->add_parse_error(
            "Operator \"" + token + "\" needs a " + side + "-hand-side argument", link.line());
    } else if (!further) {
      chain->add_statement(made, "");
    } else if (auto* evaluator = dynamic_cast<Evaluator*>(made)) {
      chain->further_.push_back(evaluator);
    } else {
      chain->substatement_error(chain->get_name(), made);
    }
  };
  // Operands are built as a, then each right-hand side from the innermost link outwards. In the
  // "a+b+c+d" example b becomes the second substatement and c and d land in further_, because only
  // the innermost link has i + 1 == links.size().
  build(links.back().lhs(), links.back(), "left", false);
  for (std::size_t i = links.size(); i-- > 0;)
    build(links[i].rhs(), links[i], "right", i + 1 < links.size());
}

// Further operands are not substatements, so their requested context is added to what the base
// gathers.
Requested_Context Evaluator_Pair_Operator::request_context() const {
  Requested_Context result = Evaluator_Binary_Function::request_context();
  for (const Evaluator* operand : further_)
    result.add(operand->request_context());
  return result;
}

std::unique_ptr<Eval_Task> Evaluator_Pair_Operator::get_string_task(
    Prepare_Task_Context& context, const std::string* key) {
  std::vector<std::unique_ptr<Eval_Task>> operands;
  // Two slots for the first pair, null where that operand is missing, then one per further
  // operand, which is never null because build stores only made evaluators.
  operands.reserve(2 + further_.size());
  for (Evaluator* operand : {first(), second()})
    operands.push_back(operand ? operand->get_string_task(context, key) : nullptr);
  for (Evaluator* operand : further_)
    operands.push_back(operand->get_string_task(context, key));
  return std::make_unique<Chain_Eval_Task>(std::move(operands), *this, context.value_watch());
}

std::string Evaluator_Pair_Operator::chain_xml(const std::string& indent,
                                               const std::string& element_name) const {
  // One element per operator, the first operator innermost. Indentation stops
  // growing past the depth an XML request may nest, which no longer chain
  // reaches when read back, so the text stays in proportion to the chain.
  const std::size_t links = 1 + further_.size();
  // The indent for a nesting level, with at most 2 * deepest_xml_nesting extra spaces.
  auto indent_of = [&](std::size_t level) {
    return indent + std::string(2 * std::min(level, deepest_xml_nesting), ' ');
  };
  std::string result;
  for (std::size_t level = 0; level < links; ++level)
    result += indent_of(level) + "<" + element_name + ">\n";
  const std::string inner = indent_of(links);
  if (first())
    result += first()->dump_xml(inner);
  if (second())
    result += second()->dump_xml(inner);
  // Closing runs outward; after each inner element closes, the further operand of the enclosing
  // operator follows at that element's level. For "a+b+c" links is 2: the inner element holds a
  // and b, then level 1 adds further_[0], which is c, inside the outer element.
  for (std::size_t level = links; level-- > 0;) {
    result += indent_of(level) + "</" + element_name + ">\n";
    if (level > 0)
      result += further_[links - 1 - level]->dump_xml(indent_of(level));
  }
  return result;
}

// Written flat, each further operand as one more right-hand side after the token; both helpers get
// this operator's priority.
std::string Evaluator_Pair_Operator::chain_ql(const std::string& token_text,
                                              int priority) const {
  std::string result =
      left_operand_ql(first(), priority) + token_text + right_operand_ql(second(), priority);
  for (const Evaluator* operand : further_)
    result += token_text + right_operand_ql(operand, priority);
  return result;
}

template <typename T>
std::string Evaluator_Pair_Operator_Syntax<T>::dump_xml(const std::string& indent) const {
  return chain_xml(indent, T::element_name);
}

template <typename T>
std::string Evaluator_Pair_Operator_Syntax<T>::dump_compact_ql(const std::string&) const {
  return chain_ql(T::token_text, get_operator_priority());
}

// Both operands arrive already evaluated; in a chain such as "a&&b&&c" the left text is the truth
// text of the previous step.
std::string Evaluator_And::process(const std::string& lhs, const std::string& rhs) const {
  return truth_text(is_true(lhs) && is_true(rhs));
}

std::string Evaluator_Or::process(const std::string& lhs, const std::string& rhs) const {
  return truth_text(is_true(lhs) || is_true(rhs));
}

// The lambda is generic so that compared can apply it to two int64_t, to two doubles, or to the
// int from std::string::compare and 0.
std::string Evaluator_Equal::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a == b; });
}

std::string Evaluator_Not_Equal::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a != b; });
}

std::string Evaluator_Less::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a < b; });
}

std::string Evaluator_Less_Equal::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a <= b; });
}

std::string Evaluator_Greater::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a > b; });
}

std::string Evaluator_Greater_Equal::process(const std::string& lhs,
                                             const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a >= b; });
}

// Outside the chain task, Plus combines under a default-made Value_Watch.
std::string Evaluator_Plus::process(const std::string& lhs, const std::string& rhs) const {
  return combine(lhs, rhs, Value_Watch());
}

std::string Evaluator_Plus::combine(const std::string& lhs, const std::string& rhs,
                                    const Value_Watch& watch) const {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers:
      // The sum is taken in uint64_t and cast back, so 9223372036854775807 + 1 gives
      // -9223372036854775808 rather than signed overflow.
      return integer_text(wrapped(static_cast<uint64_t>(operands.lhs_integer) +
                                  static_cast<uint64_t>(operands.rhs_integer)));
    case Operands::numbers: return to_string(operands.lhs_number + operands.rhs_number);
    // Texts, including a mix such as "2" with "x", are joined through the watch rather than added.
    default: return watch.joined({&lhs, &rhs});
  }
}

std::string Evaluator_Minus::process(const std::string& lhs, const std::string& rhs) const {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers:
      return integer_text(wrapped(static_cast<uint64_t>(operands.lhs_integer) -
                                  static_cast<uint64_t>(operands.rhs_integer)));
    case Operands::numbers: return to_string(operands.lhs_number - operands.rhs_number);
    // Texts cannot be subtracted, so "5" - "x" gives "NaN".
    default: return "NaN";
  }
}

std::string Evaluator_Times::process(const std::string& lhs, const std::string& rhs) const {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers:
      // A product beyond 64 bits keeps only its low 64 bits, read as two's complement.
      return integer_text(wrapped(static_cast<uint64_t>(operands.lhs_integer) *
                                  static_cast<uint64_t>(operands.rhs_integer)));
    case Operands::numbers: return to_string(operands.lhs_number * operands.rhs_number);
    default: return "NaN";
  }
}

// Only the number rule is tried, so even two integers divide as doubles: "7" / "2" gives 3.5, and
// a zero divisor gives the IEEE infinity or NaN rather than an error.
std::string Evaluator_Divided::process(const std::string& lhs, const std::string& rhs) const {
  double a = 0;
  double b = 0;
  if (read_number(lhs, a) && read_number(rhs, b))
    return to_string(a / b);
  return "NaN";
}

// The templated dump members are defined in this file, so each operator's syntax class is
// instantiated here for other files to link against.
template class Evaluator_Pair_Operator_Syntax<Evaluator_And>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Or>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Not_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Less>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Less_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Greater>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Greater_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Plus>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Minus>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Times>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Divided>;
