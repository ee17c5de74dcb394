export { MAX_MARKDOWN_DEPTH, MAX_MARKDOWN_NODES, MarkdownBudget } from './budget';
export { parseSpans, type Span } from './inline';
export { parseBlocks, ALIGN_MARKERS, type Block, type ListBlock, type ListItem } from './blocks';
export { toDoc, toMarkdown, type Node, type Mark } from './doc';
