SELECT SeverityText, COUNT(*) AS crashes
  FROM crash_list
 GROUP BY SeverityText
 ORDER BY crashes DESC
