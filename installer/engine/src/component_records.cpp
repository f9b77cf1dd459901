// The component records of a loaded package: a copy of each COMPONENT statement in the
// component block, its texts inside the record and its address fields pointing at them.
#include "engine/catalog_loader.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using RL = ComponentRecordLayout;

// Stores the text in the record's own field and points the address field at it.
void SetText(const FixedRecord& record, std::size_t k, std::size_t addressField, TextField field,
             std::string_view value) {
  record.setText(field, value);
  record.setU32(addressField, ComponentBlock::TextAddress(k, field));
}

void FillComponentRecord(const FixedRecord& r, std::size_t k, const ComponentStatement& c) {
  // The statement's own fields (bytes 24 to 318); the marks before them are the engine's.
  r.clear(RL::kStatement, RL::kStatementSize);
  SetText(r, k, RL::kNameAddress, RL::kName, c.name);
  SetText(r, k, RL::kIdAddress, RL::kId, c.id);
  SetText(r, k, RL::kRequiresAddress, RL::kRequires, c.requiredIds);
  SetText(r, k, RL::kDescriptionAddress, RL::kDescription, c.description);
  r.setU8(RL::kDisplay, c.display);
  r.setI32(RL::kSizeBytes, SaturatedSize(c.size));
  SetText(r, k, RL::kVersionAddress, RL::kVersion, c.version);
  SetText(r, k, RL::kNumberAddress, RL::kNumber, c.number);
  SetText(r, k, RL::kFeatureAddress, RL::kFeature, c.feature);
  r.setText(RL::kPackageFile, c.packageFile);
  r.setU8(RL::kShared, c.shared);
  r.setU8(RL::kDelete, c.deleteOnRemove);
  SetText(r, k, RL::kDeferWhenAddress, RL::kDeferWhen, c.deferCondition);
}

}  // namespace

void FillComponentRecords(const PackageStatementList& statements,
                          const ComponentBlock& components) {
  std::size_t k = 0;
  for (const PackageStatement& statement : statements) {
    if (statement.id != StatementId::Component)
      continue;
    if (k >= ComponentBlockLayout::kRecordCount)
      return;  // the reader refuses a 101st component; the block has no slot for one
    FillComponentRecord(components.component(k).record(), k, statement.component());
    ++k;
  }
}

}  // namespace installer::engine
