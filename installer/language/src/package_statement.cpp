/*
 * Builds empty statement records and resets them. MakeStatement ties a StatementId to the type
 * that `fields` must hold, so code that picks a type by the record's id finds that type already in
 * place. The Init functions overwrite fields that already exist with default values, and
 * FreeStatements empties a whole list; these three report success as 0.
 */
#include "language/package_statement.h"

namespace installer::language {

PackageStatement MakeStatement(StatementId id, std::uint32_t line) {
  PackageStatement record;
  record.id = id;
  record.line = line;
  // The id and the type held in `fields` have to agree, so a new StatementId needs its own case
  // here. There is no default: an id without a case leaves `fields` as PackageStatement's own
  // construction set it.
  switch (id) {
    case StatementId::Path:
      // Path and UpdateConfig records are held through Boxed and the others directly, so emplace
      // has to name the Boxed type for these two.
      record.fields.emplace<Boxed<PathStatement>>();
      break;
    case StatementId::File:
      record.fields.emplace<FileStatement>();
      break;
    case StatementId::Exit:
      record.fields.emplace<ExitStatement>();
      break;
    case StatementId::ApplType:
      record.fields.emplace<ApplTypeStatement>();
      break;
    case StatementId::Window:
      record.fields.emplace<WindowStatement>();
      break;
    case StatementId::Include:
      record.fields.emplace<IncludeStatement>();
      break;
    case StatementId::Package:
      record.fields.emplace<PackageDefinition>();
      break;
    case StatementId::Component:
      record.fields.emplace<ComponentStatement>();
      break;
    case StatementId::ServiceLevel:
      record.fields.emplace<ServiceLevelStatement>();
      break;
    case StatementId::Catalog:
      record.fields.emplace<CatalogStatement>();
      break;
    case StatementId::Disk:
      record.fields.emplace<DiskStatement>();
      break;
    case StatementId::PackFile:
      record.fields.emplace<PackFileStatement>();
      break;
    case StatementId::Comment:
      record.fields.emplace<CommentStatement>();
      break;
    case StatementId::EndOfInclude:
      record.fields.emplace<EndOfIncludeStatement>();
      break;
    case StatementId::AddConfig:
      record.fields.emplace<AddConfigStatement>();
      break;
    case StatementId::UpdateConfig:
      record.fields.emplace<Boxed<UpdateConfigStatement>>();
      break;
    case StatementId::Options:
      record.fields.emplace<OptionsStatement>();
      break;
  }
  return record;
}

int InitAddConfigStatement(AddConfigStatement& fields) {
  fields = AddConfigStatement{};
  return 0;
}

int InitUpdateConfigStatement(UpdateConfigStatement& fields) {
  fields = UpdateConfigStatement{};
  return 0;
}

int FreeStatements(PackageStatementList& statements) {
  statements.clear();
  return 0;
}

}  // namespace installer::language
