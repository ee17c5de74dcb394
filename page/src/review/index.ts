export * from './diff';
export * from './redline';
export { REDLINE_SKIP, SCRIPT_CONTEXT, scriptRedline, skipRuleLabel, type RedlineSkip, type ScriptRedline } from './script-redline';
export * from './text-redline';
export * from './margin-rule';
export * from './look';
export * from './document-redline';
export { REDLINE_ADD, REDLINE_DEL } from './draw';
