// The rights predicates live in the core, where the pop-out manager needs them too; the social
// features and the later subsystems import them from here or from the core.
export * from '../core/permissions.js';
