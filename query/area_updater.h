#ifndef TESSEL_QUERY_AREA_UPDATER_H
#define TESSEL_QUERY_AREA_UPDATER_H

#include "query/area_usage_listener.h"

class Transaction;

// Writer of the areas that a rules run makes. No statement makes areas yet,
// so there is never anything to write.
class Area_Updater : public Area_Usage_Listener {
 public:
  explicit Area_Updater(Transaction& transaction) : transaction_(transaction) {}
  void flush() override {}
  Transaction& transaction() { return transaction_; }

 private:
  Transaction& transaction_;
};

#endif
