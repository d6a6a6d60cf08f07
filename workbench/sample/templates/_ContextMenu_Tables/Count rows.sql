-- Rows of each selected table
#BeginForEachTable#
SELECT '#LoopTableName#' AS table_name, COUNT(*) AS row_count FROM #LoopTableName##;#
#EndForEachTable#
