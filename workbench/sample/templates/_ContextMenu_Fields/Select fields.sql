SELECT
#BeginForEachField#
       #LoopFieldName##,#
#EndForEachField#
  FROM #FieldsTable#
