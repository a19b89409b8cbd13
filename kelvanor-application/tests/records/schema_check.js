// Checks generated schema documents with a JSON Schema 2020-12 validator.
// Input (file named by argv[2]): [{"schema": <document>, "values": [<json>...]}...]
// Output (stdout): [{"schema_valid": bool, "errors": text, "accepted": [bool...]}...]
"use strict";
const fs = require("fs");
const Ajv2020 = require("ajv/dist/2020");

const cases = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const verdicts = cases.map(({ schema, values }) => {
  // Formats are annotations in 2020-12 unless a vocabulary asserts them.
  const ajv = new Ajv2020({ strict: true, validateFormats: false, allErrors: true });
  if (!ajv.validateSchema(schema)) {
    return { schema_valid: false, errors: ajv.errorsText(ajv.errors), accepted: [] };
  }
  let validate;
  try {
    validate = ajv.compile(schema);
  } catch (error) {
    return { schema_valid: false, errors: String(error.message), accepted: [] };
  }
  return { schema_valid: true, errors: "", accepted: values.map((value) => validate(value)) };
});
process.stdout.write(JSON.stringify(verdicts));
