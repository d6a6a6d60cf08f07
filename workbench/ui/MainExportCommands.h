#pragma once

class TQueryScopeMainForm;

// Wires the main window's export and script commands (Export2,
// uxExportasINSERTstatements, ExportMSXML1, ExportusingQvExpr1,
// ExporttoExcel2, ExporttoExcel1, GenerateCREATEtablescript1) to the
// active tab; each does nothing without one. Files the user does not name
// are new temporary files, opened when written.
void ConnectExportCommands(TQueryScopeMainForm& aForm);
