-- The first 100 rows of #SelectedTables#
#BeginForEachTable#
SELECT * FROM #LoopTableName# LIMIT 100#;#
#EndForEachTable#
