# The character files: charset tables (WDM-LMTT.RSC) and the replacement
# table with the text of Unicode characters (WDM-CHAR.RSC), made by dmrc
# from the system's iconv.
add_custom_command(OUTPUT ${dm_bin}/WDM-LMTT.RSC ${dm_bin}/WDM-CHAR.RSC
  COMMAND dmrc charsets ${dm_bin}
  DEPENDS dmrc
  COMMENT "Making the character set files")
list(APPEND dm_resource_outputs ${dm_bin}/WDM-LMTT.RSC ${dm_bin}/WDM-CHAR.RSC)
