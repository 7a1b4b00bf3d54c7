// The objects of the download's statements and procedure calls, looked up through a session.
#include "dataserver/store/schema_check.h"

#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// One table or view to probe. The kind serves only the wording of the messages, as in "missing
// view vTIMMAC"; the query uses the name alone.
struct Relation {
  const char* kind;
  const char* name;
  std::vector<const char*> columns;
};

// The columns the download's SQL texts read and write.
const std::vector<Relation>& ProgramRelations() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<Relation> relations = {
      {"view",
       "vTIMMAC",
       {"MAC001", "MAC002", "MAC004", "MAC007", "MAC008", "MAC009", "MAC010", "MAC011",
        "MAC012_Name", "MAC013", "MAC015"}},
      {"table", "TIMMAC", {"MAC002", "MAC004"}},
      {"table", "SYSLOG", {"LOG002", "LOG004", "LOG005", "LOG006", "LOG007"}},
  };
  return relations;
}

ParamInfo In(const char* name, ParamType type) {
  return {name, type, ParamDirection::kIn};
}
// Outputs are asked for as in/out, which Fits also accepts when the database declares them as
// plain out.
ParamInfo InOutText(const char* name) {
  return {name, ParamType::kText, ParamDirection::kInOut};
}

const char* DirectionName(ParamDirection d) {
  switch (d) {
    case ParamDirection::kIn:
      return "input";
    case ParamDirection::kInOut:
      return "input/output";
    case ParamDirection::kOut:
      return "output";
  }
  return "?";
}

// For a needed kInOut, a declared kOut passes and a declared kIn does not. For a needed kIn, only
// kIn passes.
bool Fits(ParamDirection have, ParamDirection need) {
  // An output the programs read back may be declared in/out or out (SQL Server has only OUTPUT,
  // which its catalog reports as in/out).
  if (need == ParamDirection::kIn) return have == ParamDirection::kIn;
  return have != ParamDirection::kIn;
}

}  // namespace

// The parameters each procedure must offer. MissingObjects matches them by name and direction; it
// does not compare their types or their order.
const std::vector<ProcedureSignature>& ProgramProcedures() {
  constexpr ParamType kInt = ParamType::kInteger;
  constexpr ParamType kText = ParamType::kText;
  constexpr ParamType kTime = ParamType::kDateTime;
  static const std::vector<ProcedureSignature> procedures = [] {
    // Built ahead of the list below because its run of text parameters is added in a loop: 13
    // here, six from the loop and the output at the end make 20.
    std::vector<ParamInfo> device = {
        In("@saveclass", kInt), In("@MAC001", kInt),  In("@MAC002", kText), In("@MAC003", kText),
        In("@MAC004", kText),   In("@MAC005", kTime), In("@MAC006", kTime), In("@MAC007", kText),
        In("@MAC008", kText),   In("@MAC009", kText), In("@MAC010", kInt),  In("@MAC011", kInt),
        In("@MAC012", kText)};
    for (const char* name : {"@MAC013", "@MAC014", "@MAC015", "@MAC016", "@MAC017", "@MAC018"}) {
      device.push_back(In(name, kText));
    }
    device.push_back(InOutText("@errorcode"));
    // An empty parameter list, as for AutoCalEmpKQ, asks only that the procedure exists.
    return std::vector<ProcedureSignature>{
        {"saveTIMCDA",
         {In("@saveclass", kInt), In("@CDA001", kInt), In("@CDA002", kTime), In("@CDA003", kText),
          In("@CDA004", kText), In("@CDA005", kText), In("@CDA006", kText), In("@CDA007", kInt),
          In("@Cardno", kText), InOutText("@okdata"), InOutText("@errorcode")}},
        {"saveDINCDA",
         {In("@saveclass", kInt), In("@CDA001", kInt), In("@CDA002", kTime), In("@CDA003", kText),
          In("@CDA004", kText), In("@CDA005", kText), In("@CDA006", kText), In("@CDA007", kInt),
          In("@CDA008", kText), In("@CDA009", kText), In("@CDA010", kTime), In("@CDA011", kInt),
          In("@CDA012", kText), InOutText("@errorcode")}},
        {"saveTIMMAC", device},
        {"AutoCalEmpKQ", {}},
    };
  }();
  return procedures;
}

// Gathers every finding instead of stopping at the first, relations before procedures, so one run
// shows all that a database lacks. An empty result means that everything was found.
std::vector<std::string> MissingObjects(StoreSession& session) {
  std::vector<std::string> missing;
  for (const Relation& r : ProgramRelations()) {
    ResultSet empty;
    try {
      // "top 0" fetches no rows but still brings back the column names, which is all the check
      // needs, however large the table is.
      empty = session.Query(std::string("select top 0 * from ") + r.name, {});
    } catch (const StoreError&) {
      // Any StoreError from the probe is reported as a missing relation, whatever its code.
      // Skipping to the next relation avoids a further message for each of its columns.
      missing.push_back(std::string("missing ") + r.kind + " " + r.name);
      continue;
    }
    for (const char* column : r.columns) {
      if (!empty.FindColumn(column)) {
        missing.push_back(std::string("missing column ") + column + " in " + r.kind + " " + r.name);
      }
    }
  }
  for (const ProcedureSignature& p : ProgramProcedures()) {
    std::vector<ParamInfo> have;
    try {
      have = session.DescribeProcedure(p.name);
    } catch (const StoreError& e) {
      // Only the code for an unknown procedure is a finding. Any other error leaves the function,
      // and the list gathered so far goes with it, so a failing database is not reported as one
      // that lacks procedures.
      if (e.code() != kErrorNoSuchProcedure) throw;
      missing.push_back("missing procedure " + p.name);
      continue;
    }
    // The loop runs over the needed parameters, so extra ones declared by the database are not
    // reported.
    for (const ParamInfo& need : p.params) {
      const ParamInfo* found = nullptr;
      for (const ParamInfo& h : have) {
        if (SameName(h.name, need.name)) found = &h;
      }
      if (!found) {
        missing.push_back("missing parameter " + need.name + " (" + DirectionName(need.direction) +
                          ") of procedure " + p.name);
      } else if (!Fits(found->direction, need.direction)) {
        // If saveTIMCDA declared @okdata as input, this would read "parameter @okdata of procedure
        // saveTIMCDA is input, the programs need input/output".
        missing.push_back("parameter " + need.name + " of procedure " + p.name + " is " +
                          DirectionName(found->direction) + ", the programs need " +
                          DirectionName(need.direction));
      }
    }
  }
  return missing;
}

}  // namespace dataserver
